// The loaders of bitmaps: the description record and the rows.
#include <algorithm>

#include "config/text_scan.h"
#include "data/bitmap.h"
#include "data/loaders.h"
#include "platform/platform.h"

namespace tov {

namespace {

// The description from the entry's header block and palette.
Result<std::unique_ptr<ImageInfo>, LoadFailure> readImageHeader(ArchivedLoad& load) {
    // The block is unscrambled as a whole before it is parsed, and nothing here touches the entry,
    // so a failure at any step leaves the record it already holds unchanged.
    const uint64_t offset = load.entry.offset;
    platform::File& file = *load.file;
    uint8_t block[kBitmapHeaderSize];
    if (!file.seek(offset) || file.read(block, sizeof block) != sizeof block) {
        return loadFailure(LoadError::CannotRead, EntryError::ReadFailed);
    }
    if (!Unscramble(load.entry.owner->key, block, sizeof block)) {
        return loadFailure(LoadError::NoMemory);
    }
    auto info = std::make_unique<ImageInfo>();
    readBitmapHeader(block, *info);
    // A negative count has to be refused first: as a uint64_t, -1 times 4 wraps round to minus 4,
    // and the sum would then pass the range check. A palette takes 4 bytes per colour, so 16
    // colours need 64 bytes between the header and dataEnd.
    if (info->paletteCount < 0 ||
        offset + kBitmapHeaderSize + uint64_t(info->paletteCount) * 4 > load.dataEnd) {
        return entryFailure(EntryError::BadHeader);
    }
    if (info->paletteCount > 0) {
        // The buffer has room for at least three colours, zero-filled. A count of 1 allocates 12
        // bytes, reads 4 and leaves 8 at zero.
        info->palette.assign(std::max<size_t>(info->paletteCount, 3) * 4, 0);
        const size_t bytes = size_t(info->paletteCount) * 4;
        if (file.read(info->palette.data(), bytes) != bytes) {
            return loadFailure(LoadError::CannotRead, EntryError::ReadFailed);
        }
    }
    return info;
}

}  // namespace

LoadStatus loadArchivedBitmap(ArchivedLoad& load) {
    FileEntry& entry = load.entry;
    std::unique_ptr<ImageInfo> fresh;
    if (entry.loadType == load::BitmapUnread || !entry.image) {
        TOV_TRY_ASSIGN(fresh, readImageHeader(load));
    }
    // The new record stays in fresh until the rows are read, so a failed load changes neither the
    // entry's image nor its load type.
    const ImageInfo& info = fresh ? *fresh : *entry.image;
    // The sprite code reads stride * height bytes of rows: they must be delivered.
    if (CheckImageInfo(info, entry.size) != BitmapError::None) {
        return entryFailure(EntryError::BadHeader);
    }
    // The position is computed from the entry's offset because the header is not read again when
    // the record is already held.
    const uint64_t rowsAt =
        entry.offset + kBitmapHeaderSize + uint64_t(std::max<int16_t>(info.paletteCount, 0)) * 4;
    const EntryError error = load.readPooled(rowsAt);
    if (error != EntryError::None) return entryFailure(error);
    if (fresh) {
        adoptInfo(entry.image, std::move(fresh));
        entry.loadType = load::Bitmap;
    }
    return {};
}

LoadStatus loadLooseBitmap(LooseLoad& load) {
    PoolBuffer* buffer = nullptr;
    if (!readWholeFile(load.name, &buffer, 0)) return loadFailure(LoadError::NotFound);
    PooledBytes fileBytes(buffer);
    load.packedSize = load.size = fileBytes.size();
    load.image = std::make_unique<ImageInfo>();
    const BitmapError parsed =
        ParseBitmapFile(fileBytes.data(), fileBytes.size(), *load.image, load.out.pooled);
    // Running out of memory keeps its own error, so that loadFailure reports it; the other parse
    // errors all become BadBitmap.
    if (parsed != BitmapError::None) {
        return loadFailure(parsed == BitmapError::NoMemory ? LoadError::NoMemory
                                                           : LoadError::BadBitmap);
    }
    return {};
}

}  // namespace tov
