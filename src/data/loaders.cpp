// The table of loaders by load type.
#include "data/loaders.h"

namespace tov {

namespace {

// Types that are held in two states share a loader: the unread state only means the header
// block was not read yet. Loose waves and scripts have game directories of their own.
constexpr Loader kLoaders[] = {
    {load::Raw, nullptr, loadArchivedBytes, loadLooseRaw},
    {load::Encoded, nullptr, loadArchivedBytes, loadLooseEncoded},
    {load::Script, "SCRIPT", loadArchivedScript, loadLooseScript},
    {load::Bitmap, nullptr, loadArchivedBitmap, loadLooseBitmap},
    {load::BitmapUnread, nullptr, loadArchivedBitmap, loadLooseBitmap},
    {load::Wave, "SOUND", loadArchivedWave, loadLooseWave},
    {load::WaveUnread, "SOUND", loadArchivedWave, loadLooseWave},
};
constexpr Loader kNothingToRead{load::EntryOnly, nullptr, nullptr, nullptr};

}  // namespace

const Loader& loaderFor(uint32_t loadType) {
    for (const Loader& loader : kLoaders) {
        if (loader.loadType == loadType) return loader;
    }
    return kNothingToRead;
}

EntryError ArchivedLoad::readPooled(uint64_t start) {
    const EntryError error = CheckDataPart(entry, start, entry.packedSize, entry.size, dataEnd);
    if (error != EntryError::None) return error;
    out.pooled = PooledBytes::acquire(entry.size);
    if (!out.pooled || out.pooled.size() != entry.size) return EntryError::NoMemory;
    return readDataPart(*file, entry, start, entry.packedSize, entry.size, out.pooled.data());
}

}  // namespace tov
