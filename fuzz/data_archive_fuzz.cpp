// Fuzz target: an archive's tail and directory, then every entry decoded and loaded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/buffer_pool.h"
#include "base/host.h"
#include "config/script_tables.h"
#include "data/archive.h"
#include "data/archive_tool.h"
#include "data/data_index.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "fuzz_limits.h"

namespace {

// Writes the input to a scratch file (no flush: the fuzz run does not need it on disk).
bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    auto out = tov::platform::File::open(path, tov::platform::File::Mode::Write);
    return out && out->write(data, size) == size;
}

struct Game {
    tov::fuzz::ScratchDirectory scratch{"archive-fuzz"};
    std::string directory = scratch.path.string();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game;
    const std::string path = game.directory + "/a.tov";
    if (!writeScratch(path, data, size)) return 0;

    // The tool's reader: every entry decoded with every size checked first.
    auto file = tov::platform::File::open(path, tov::platform::File::Mode::Read);
    if (!file) return 0;
    tov::ArchiveDirectory directory;
    if (tov::ReadArchiveDirectory(*file, directory) == tov::ArchiveError::None) {
        if (directory.entries.size() * tov::kFileEntrySize > size) std::abort();
        for (const tov::FileEntry& entry : directory.entries) {
            tov::DecodedEntry decoded;
            if (tov::DecodeArchiveEntry(*file, directory, entry, decoded) !=
                tov::EntryError::None) {
                continue;
            }
            // A script comes back as its prefix followed by its body.
            const bool script = entry.loadType == tov::load::Script;
            if (script ? decoded.bytes.size() < entry.size : decoded.bytes.size() != entry.size) {
                std::abort();
            }
        }
    }
    file.reset();

    // The engine's index over the same archive: scan (with the script pre-scan) and loads.
    tov::resetHost();
    tov::host().baseDirectory = game.directory;
    tov::ScriptTables tables;
    tables.substitutionLimit = tov::fuzz::kSubstitutionLimit;
    tov::DataIndex index;
    index.BuildDataIndex(tables, "");
    for (const auto& record : index.records) {
        for (const tov::FileEntry& entry : record->entries) {
            if (entry.kind == 0) continue;
            tov::LoadResult loaded = index.LoadDataFile(tables, "", entry.name, entry.kind);
            if (loaded && loaded->entry->loadType != tov::load::Script &&
                loaded->size() > loaded->entry->size) {
                std::abort();
            }
        }
    }
    tov::filePool().releaseAll();
    return 0;
}
