// The authors' archive tool behind tovtool: pack, list, extract and verify "*.tov" archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/bitmap.h"

namespace tov {

// What a tool command prints: normal output and diagnostics (both UTF-8), kept apart so that
// main() decides where they go.
struct ToolOutput {
    std::string out;
    std::string err;
};

// Exit statuses of the tool commands.
inline constexpr int kToolOk = 0;
inline constexpr int kToolBadInvocation = 1;
inline constexpr int kToolFailed = 2;  // a damaged archive, an unreadable input, a refused name

struct PackOptions {
    bool store = false;  // keep every data part uncompressed (scripts are always compressed)
    // Also the files of every subdirectory, at any depth, each under its file name alone (the
    // engine finds archived files by name; archives hold no directories). Two files of one name
    // are refused; files the engine never reads from an archive are skipped with a note: names
    // without a known extension, other archives, the text configuration (the "Config"
    // directory and "tovcfg.txt", read from disk only), and the directories "SAVEDATA", "DLL",
    // "DebugLog", "Bmp" and "Movie".
    bool recursive = false;
    uint32_t seed = 0;  // for the key; 0 takes a random one
};

// Every regular file directly in directory becomes an entry of the kind its name gives (names
// converted to Shift-JIS, at most 63 bytes); subdirectories are skipped with a note, or packed
// too with options.recursive. The archive itself is never packed into itself. The archive is
// written atomically.
int PackArchive(const std::string& directory, const std::string& archivePath,
                const PackOptions& options, ToolOutput& output);

// A header line, then one line per entry: name, kind (hex), load type, the bytes the entry takes
// in the archive (its header block, prefix or palette, and data part), the bytes of the file
// that extract writes, and the entry's offset. Damage to the tail or an entry's placement gives
// kToolFailed with a message saying what is wrong.
int ListArchive(const std::string& archivePath, ToolOutput& output);

// Writes every entry into directory (created when missing): waves as their RIFF file, scripts as
// prefix followed by body, others as their bytes, all exactly as they were packed; bitmaps are
// rebuilt from their description (the same pixels and palette, but the archive keeps no file
// header, so the resolution and colour-count fields are the tool's own). Names
// that would leave directory are refused (and make the result kToolFailed).
int ExtractArchive(const std::string& archivePath, const std::string& directory,
                   ToolOutput& output);

// Decodes every entry and reports the first damaged one.
int VerifyArchive(const std::string& archivePath, ToolOutput& output);

// One entry decoded from an open archive, as the author's file was.
struct DecodedEntry {
    std::vector<uint8_t> bytes;  // the file's contents (for a bitmap: its rows)
    ImageInfo image;             // bitmaps only
};

// Decodes an entry of an archive whose directory is known, checking every size against the
// archive before reading or allocating.
EntryError DecodeArchiveEntry(platform::File& file, const ArchiveDirectory& directory,
                              const FileEntry& entry, DecodedEntry& out);

// A complete bitmap file from an ImageInfo and its rows.
std::vector<uint8_t> BuildBitmapFile(const ImageInfo& info, const uint8_t* rows, size_t rowBytes);

}  // namespace tov
