// The loaders of plain bytes: raw files and files a plug-in decodes later.
#include "config/text_scan.h"
#include "data/loaders.h"

namespace tov {

// These entries have no header block to skip: the data part starts at the entry's own offset.
LoadStatus loadArchivedBytes(ArchivedLoad& load) {
    const EntryError error = load.readPooled(load.entry.offset);
    if (error != EntryError::None) return entryFailure(error);
    return {};
}

LoadStatus loadLooseRaw(LooseLoad& load) {
    if (!readFileAlloc(load.name, load.out.heap, &load.out.heapSize)) {
        return loadFailure(LoadError::NotFound);
    }
    // Nothing is unpacked here, so both sizes are the file's length. The bytes are in out.heap,
    // where loadLooseEncoded fills out.pooled.
    load.packedSize = load.size = load.out.heapSize;
    return {};
}

LoadStatus loadLooseEncoded(LooseLoad& load) {
    PoolBuffer* buffer = nullptr;
    if (!readWholeFile(load.name, &buffer, 1)) return loadFailure(LoadError::NotFound);
    load.out.pooled = PooledBytes(buffer);
    load.packedSize = load.size = load.out.pooled.size();
    return {};
}

}  // namespace tov
