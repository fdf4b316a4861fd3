// One loader per load type, archived and loose, chosen through loaderFor (internal to src/data).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "data/data_index.h"
#include "data/file_lock.h"
#include "data/load_steps.h"

namespace tov {

// An archive opened for one of its entries, with the entry's header block known to lie inside
// the data area. The loader fills out; the caller completes it on success.
struct ArchivedLoad {
    ScriptTables& tables;
    FileEntry& entry;
    uint64_t dataEnd;  // where the archive's data area ends
    // Held while the archive is read; a loader may let go of it (with the file) before the
    // work on what it read.
    std::optional<FileLock> lock;
    std::unique_ptr<platform::File> file;
    LoadedData out;

    void closeArchive() {
        file.reset();
        lock.reset();
    }
    // Reads the entry's data part, which starts at start, into out.pooled after its checks.
    EntryError readPooled(uint64_t start);
};

// A loose file of the current directory, known to exist. The loader fills out and says what the
// file's entry records; the caller records it in the index on success.
struct LooseLoad {
    ScriptTables& tables;
    const char* name;
    FileEntry* found;  // the entry of an earlier load of the same name, or null
    uint32_t kind;     // the entry's kind: the name's, with the loose bit
    LoadedData out;
    uint32_t packedSize = 0, size = 0, offset = 0;
    // The description record the entry gets (the one of its load type; none for the others).
    std::unique_ptr<ScriptInfo> script;
    std::unique_ptr<ImageInfo> image;
    std::unique_ptr<WaveInfo> wave;
};

struct Loader {
    uint32_t loadType;
    // The game directory a loose file of this type is read from; null for the data directory.
    const char* looseDirectory;
    LoadStatus (*archived)(ArchivedLoad& load);
    LoadStatus (*loose)(LooseLoad& load);
};

// The loader of a load type. A type without one (an entry only, or a type this build does not
// know) reads nothing and delivers no bytes.
const Loader& loaderFor(uint32_t loadType);

// The loaders, one file each by what they read.
LoadStatus loadArchivedBytes(ArchivedLoad& load);
LoadStatus loadLooseRaw(LooseLoad& load);
LoadStatus loadLooseEncoded(LooseLoad& load);
LoadStatus loadArchivedScript(ArchivedLoad& load);
LoadStatus loadLooseScript(LooseLoad& load);
LoadStatus loadArchivedBitmap(ArchivedLoad& load);
LoadStatus loadLooseBitmap(LooseLoad& load);
LoadStatus loadArchivedWave(ArchivedLoad& load);
LoadStatus loadLooseWave(LooseLoad& load);

}  // namespace tov
