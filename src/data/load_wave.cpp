// The loaders of waves: the whole RIFF file, described by its format and data chunks.
#include "config/text_scan.h"
#include "data/loaders.h"

namespace tov {

LoadStatus loadArchivedWave(ArchivedLoad& load) {
    FileEntry& entry = load.entry;
    // The 4 scrambled bytes of the header block carry nothing the reader needs.
    const EntryError error = load.readPooled(entry.offset + kWaveHeaderSize);
    if (error != EntryError::None) return entryFailure(error);
    if (entry.loadType == load::WaveUnread || !entry.wave) {
        auto fresh = std::make_unique<WaveInfo>();
        if (ParseWaveImage(load.out.pooled.data(), load.out.pooled.size(), *fresh) !=
            WaveError::None) {
            return loadFailure(LoadError::BadWave, EntryError::BadWave);
        }
        adoptInfo(entry.wave, std::move(fresh));
        entry.loadType = load::Wave;
    }
    return {};
}

LoadStatus loadLooseWave(LooseLoad& load) {
    PoolBuffer* buffer = nullptr;
    if (!readWholeFile(load.name, &buffer, 0)) return loadFailure(LoadError::NotFound);
    load.out.pooled = PooledBytes(buffer);
    load.wave = std::make_unique<WaveInfo>();
    if (ParseWaveImage(load.out.pooled.data(), load.out.pooled.size(), *load.wave) !=
        WaveError::None) {
        return loadFailure(LoadError::BadWave);
    }
    setWaveBits(load.kind, *load.wave);
    load.packedSize = load.size = load.wave->dataSize;
    load.offset = load.wave->dataOffset;
    return {};
}

}  // namespace tov
