// The authors' archive tool: packing a directory, listing, extracting and verifying archives.
#include "data/archive_tool.h"
#include "base/name_table.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "base/byte_order.h"
#include "data/lzss.h"
#include "data/wave.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Packs a directory of loose files into an archive, and lists, extracts or verifies an existing
// one. Packing gathers the paths first, then hands each file to an ArchiveWriter by its load type
// and writes the result if no file failed. The other three commands begin with openArchive;
// extracting and verifying decode through DecodeArchiveEntry, while listing reads header blocks
// without unpacking data. Reports and errors are appended to the caller's ToolOutput, and the
// result is kToolOk or kToolFailed.
std::string format(const char* pattern, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string format(const char* pattern, ...) {
    // A message longer than 1023 bytes is cut there, as vsnprintf never writes past the size given
    // and keeps room for the terminating zero.
    char buffer[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// Entry names are Shift-JIS in the archive, while the tool's messages are UTF-8.
std::string displayName(const char* sjis) {
    return platform::sjisToUtf8(sjis);
}

bool containsNoCase(const std::vector<uint8_t>& text, size_t from, const char* pattern) {
    const size_t n = std::strlen(pattern);
    // from may equal text.size(), as it does for a script without "#Start"; the loop then does not
    // run and the answer is false.
    for (size_t i = from; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && std::tolower(text[i + k]) == std::tolower(static_cast<uint8_t>(pattern[k])))
            ++k;
        if (k == n) return true;
    }
    return false;
}

// Reads a data part of an entry into out (size bytes), raw or LZSS-packed.
EntryError readPart(platform::File& file, const FileEntry& entry, uint64_t start, uint32_t packed,
                    uint32_t size, uint64_t dataEnd, std::vector<uint8_t>& out) {
    // Comes before out is sized, so an impossible size in the entry is refused without allocating
    // memory for it.
    const EntryError checked = CheckDataPart(entry, start, packed, size, dataEnd);
    if (checked != EntryError::None) return checked;
    if (!file.seek(start)) return EntryError::ReadFailed;
    out.assign(size, 0);
    if (isStored(entry)) {
        return file.read(out.data(), size) == size ? EntryError::None : EntryError::ShortData;
    }
    const size_t produced =
        LzssDecode(out.data(), size, packed, file, entry.ringSize, entry.maxMatch);
    // The decoder reports how many bytes it produced; fewer than size means the packed data ran
    // out early.
    return produced == size ? EntryError::None : EntryError::ShortData;
}

// The file stays open along with its directory, because entries are decoded from it on demand.
struct OpenArchive {
    std::unique_ptr<platform::File> file;
    ArchiveDirectory directory;
};

// On failure the message is already in output.err, so callers just return kToolFailed.
bool openArchive(const std::string& path, OpenArchive& archive, ToolOutput& output) {
    archive.file = platform::File::open(path, platform::File::Mode::Read);
    ArchiveError error = archive.file ? ReadArchiveDirectory(*archive.file, archive.directory)
                                      : ArchiveError::CannotOpen;
    if (error == ArchiveError::None) return true;
    output.err += format("%s: %s\n", path.c_str(), archiveErrorText(error));
    return false;
}

}  // namespace

// Gives the unpacked content of one entry. For a script out.bytes is the whole text, for a wave
// the whole RIFF file, but for a bitmap just the rows, with size, depth and palette in out.image;
// BuildBitmapFile makes a file of the two. On an error out may be partly filled and must not be
// used.
EntryError DecodeArchiveEntry(platform::File& file, const ArchiveDirectory& directory,
                              const FileEntry& entry, DecodedEntry& out) {
    const uint64_t offset = entry.offset;
    const uint64_t dataEnd = directory.dataEnd;
    const uint32_t header = headerBlockSize(entry.loadType);
    // offset was widened to 64 bits, so adding the header size cannot wrap. This also makes
    // dataEnd - offset large enough for the header read below.
    if (offset < kArchiveMagicSize || offset + header > dataEnd) return EntryError::OutsideArchive;
    // Serves all load types, so it must be at least as large as anything headerBlockSize() can
    // return.
    uint8_t block[kBitmapHeaderSize];
    if (header > 0 && (!file.seek(offset) || file.read(block, header) != header)) {
        return EntryError::ReadFailed;
    }
    switch (entry.loadType) {
        case load::Script: {
            if (!Unscramble(directory.key, block, kScriptHeaderSize)) return EntryError::NoMemory;
            const ScriptHeader h = readScriptHeader(block);
            std::vector<uint8_t> prefix;
            const uint64_t prefixAt = offset + kScriptHeaderSize;
            EntryError error = EntryError::None;
            // A script that starts with "#Start" has no prefix and skips this. If just one of the
            // two sizes is zero the part still goes through readPart, which refuses, for example,
            // 10 bytes to be unpacked from 0.
            if (h.prefixSize > 0 || h.prefixPacked > 0) {
                error =
                    readPart(file, entry, prefixAt, h.prefixPacked, h.prefixSize, dataEnd, prefix);
            }
            if (error != EntryError::None) return error;
            // The body follows the packed prefix directly, so its place depends on prefixPacked
            // and not on prefixSize.
            error = readPart(file, entry, prefixAt + h.prefixPacked, entry.packedSize, entry.size,
                             dataEnd, out.bytes);
            if (error != EntryError::None) return error;
            // Joining the parts in front of each other again undoes the split made by addScript,
            // so the author gets the text back whole.
            out.bytes.insert(out.bytes.begin(), prefix.begin(), prefix.end());
            return EntryError::None;
        }
        case load::Bitmap:
        case load::BitmapUnread: {
            if (!Unscramble(directory.key, block, kBitmapHeaderSize)) return EntryError::NoMemory;
            readBitmapHeader(block, out.image);
            const int16_t count = out.image.paletteCount;
            // The negative test must come first: converted to uint64_t, a negative count becomes a
            // huge number and the sum is meaningless.
            if (count < 0 || offset + kBitmapHeaderSize + uint64_t(count) * 4 > dataEnd) {
                return EntryError::BadHeader;
            }
            // With 1 or 2 colours the buffer still holds three entries, 12 bytes, the missing ones
            // zero; the read below fills in just count of them.
            out.image.palette.assign(count > 0 ? std::max<size_t>(count, 3) * 4 : 0, 0);
            // There is no seek here: the header read left the file position right at the palette.
            // A read or seek added in between would have to restore it.
            if (count > 0 &&
                file.read(out.image.palette.data(), size_t(count) * 4) != size_t(count) * 4) {
                return EntryError::ReadFailed;
            }
            // Runs before the rows are read, so a header whose dimensions disagree with entry.size
            // is reported as BadHeader and not as a data error.
            if (CheckImageInfo(out.image, entry.size) != BitmapError::None) {
                return EntryError::BadHeader;
            }
            return readPart(file, entry, offset + kBitmapHeaderSize + uint64_t(count) * 4,
                            entry.packedSize, entry.size, dataEnd, out.bytes);
        }
        case load::Wave:
        case load::WaveUnread: {
            // The contents of the wave's header block are not used; it merely moves the start of
            // the data.
            const EntryError error = readPart(file, entry, offset + kWaveHeaderSize,
                                              entry.packedSize, entry.size, dataEnd, out.bytes);
            if (error != EntryError::None) return error;
            // info is thrown away. Parsing is done to confirm that the unpacked bytes really form
            // a wave file.
            WaveInfo info;
            if (ParseWaveImage(out.bytes.data(), out.bytes.size(), info) != WaveError::None) {
                return EntryError::BadWave;
            }
            return EntryError::None;
        }
        default:
            return readPart(file, entry, offset, entry.packedSize, entry.size, dataEnd, out.bytes);
    }
}

// Puts the headers of a Windows BMP file in front of the rows. The image data starts after the
// 14-byte file header, the 40-byte info header and the palette: 54 + 256 * 4 = 1078 for 256
// colours, 54 without a palette. Fields not set here stay zero from the vector's initialisation.
std::vector<uint8_t> BuildBitmapFile(const ImageInfo& info, const uint8_t* rows, size_t rowBytes) {
    const uint32_t count = info.paletteCount > 0 ? uint32_t(info.paletteCount) : 0;
    const uint32_t dataAt = 54 + count * 4;
    std::vector<uint8_t> out(dataAt + rowBytes, 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    putU32(p + 2, static_cast<uint32_t>(out.size()));
    putU32(p + 10, dataAt);
    putU32(p + 14, 40);
    putI32(p + 18, info.width);
    // Written with its sign, since in a BMP file a negative height means that the rows run from
    // top to bottom.
    putI32(p + 22, info.height);
    putU16(p + 26, 1);
    putU16(p + 28, info.bitsPerPixel);
    // 16 and 32 bits carry their colour masks in place of a palette.
    putU32(p + 30, info.bitsPerPixel == 16 || info.bitsPerPixel == 32 ? 3 : 0);
    putU32(p + 34, static_cast<uint32_t>(rowBytes));
    // The resolution in pixels per metre, about 72 dots per inch. It is fixed, so an extracted
    // bitmap may differ here from the file that was packed.
    putU32(p + 38, 2835);
    putU32(p + 42, 2835);
    // In the BMP format a zero count stands for the full 256 colours at this depth, so a shorter
    // palette has to state its length or the reader would take pixel data for colours.
    if (info.bitsPerPixel == 8 && count != 256) {
        putU32(p + 46, count);  // both counts set, so a reader takes count entries
        putU32(p + 50, count);
    }
    // Takes the smaller of the two sizes because DecodeArchiveEntry pads short palettes: 2 colours
    // come in 12 bytes, of which 8 belong in the file. If info holds fewer bytes than count asks
    // for, the rest stays zero.
    const size_t paletteBytes = std::min<size_t>(count * 4, info.palette.size());
    if (paletteBytes) std::memcpy(p + 54, info.palette.data(), paletteBytes);
    if (rowBytes) std::memcpy(p + dataAt, rows, rowBytes);
    return out;
}

namespace {

bool endsWithNoCase(std::string_view name, std::string_view suffix) {
    // The length test guards the subtraction, which would wrap for a name shorter than the suffix.
    return name.size() >= suffix.size() &&
           equalsNoCase(name.substr(name.size() - suffix.size()), suffix);
}

// path is used to open the file and shown to name it in messages; display alone goes into the
// archive, so the subdirectory a file came from is not stored.
struct PackFile {
    std::string path;     // host path
    std::string shown;    // as the author knows it: relative to the packed directory
    std::string display;  // the name on disk
};

// The files to pack, in a stable order: those of directory, then (recursive) those below it.
// Deeper than this is a loop of links, not a game.
constexpr int kMaxPackDepth = 32;

// Appends to out and never clears it, since the recursion shares one list. A skipped file or
// directory gets a message but does not make the packing fail. The one exception is the archive
// itself, which is left out silently.
void collectFiles(const std::string& directory, const std::string& relative, bool recursive,
                  const std::string& archivePath, int depth, std::vector<PackFile>& out,
                  ToolOutput& output) {
    static constexpr const char* kNotFromArchives[] = {"SAVEDATA", "DLL",   "DebugLog",
                                                       "Bmp",      "Movie", "Config"};
    // Held back until the loop is done, so that a directory's own files come before those of its
    // subdirectories.
    std::vector<std::pair<std::string, std::string>> subdirectories;
    for (const platform::DirEntry& found : platform::listDirectory(directory)) {
        const std::string path = directory + "/" + found.name;
        const std::string shown = relative.empty() ? found.name : relative + "/" + found.name;
        if (found.directory) {
            if (!recursive) {
                output.err += format(
                    "%s: directory skipped (archives hold no directories; --recursive packs the "
                    "files below it under their own names)\n",
                    shown.c_str());
                continue;
            }
            bool skipped = false;
            // Compared with the bare name, so a directory called "movie" is skipped at any depth,
            // not just at the top.
            for (const char* name : kNotFromArchives)
                skipped = skipped || equalsNoCase(found.name, name);
            if (skipped) {
                output.err += format("%s: directory skipped (the engine reads it from disk only)\n",
                                     shown.c_str());
                continue;
            }
            subdirectories.emplace_back(path, shown);
            continue;
        }
        // Keeps the output of an earlier run from being packed into the new archive when both are
        // in this directory. The two paths are compared as strings, so they have to be spelled the
        // same way.
        if (path == archivePath) continue;
        // Without recursion the files named below are packed as they are; one of unknown kind then
        // gets a warning from PackArchive.
        if (recursive) {
            const char* why = nullptr;
            if (endsWithNoCase(found.name, ".tov"))
                why = "an archive";
            else if (equalsNoCase(found.name, "tovcfg.txt") ||
                     equalsNoCase(found.name, "tovcfg.ecf"))
                why = "the configuration, read from disk only";
            else if (KindOfName(found.name.c_str()) == 0)
                why = "no known extension: the engine finds such a file only loose";
            if (why) {
                output.err += format("%s: skipped (%s)\n", shown.c_str(), why);
                continue;
            }
        }
        out.push_back({path, shown, found.name});
    }
    for (const auto& [path, shown] : subdirectories) {
        // The packed directory itself is depth 0, so files down to 32 levels below it are taken,
        // and what lies deeper is reported and left out.
        if (depth >= kMaxPackDepth) {
            output.err += format("%s: directory skipped (nested too deep)\n", shown.c_str());
            continue;
        }
        collectFiles(path, shown, true, archivePath, depth + 1, out, output);
    }
}

}  // namespace

// Goes through all the files even after one has failed, so that a single run reports each problem;
// the archive is then not written.
int PackArchive(const std::string& directory, const std::string& archivePath,
                const PackOptions& options, ToolOutput& output) {
    if (!platform::isDirectory(directory)) {
        output.err += format("%s: not a directory\n", directory.c_str());
        return kToolFailed;
    }
    // Seed 0 asks for a random key. Any other value repeats the key, so the same input in the same
    // order can give the same archive again.
    const uint32_t seed = options.seed != 0 ? options.seed : std::random_device{}();
    ArchiveWriter writer(seed);
    const bool compress = !options.store;
    int status = kToolOk;
    std::vector<PackFile> files;
    collectFiles(directory, "", options.recursive, archivePath, 0, files, output);
    // The engine finds an archived file by its name alone: two files of one name would hide
    // one another.
    std::map<std::string, const PackFile*> byName;
    for (const PackFile& file : files) {
        std::string key = file.display;
        // Folds case, so "a/Door.bmp" and "b/door.BMP" both become "door.bmp" and clash. The cast
        // to unsigned char is needed because tolower is undefined for negative values, which bytes
        // of non-ASCII names can be.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // emplace keeps the first file of a name, so the message for each later one refers to that
        // first one. The pointers stay valid because files does not change after it is collected.
        const auto [at, fresh] = byName.emplace(key, &file);
        if (!fresh) {
            output.err += format("%s: same name as %s (archives find files by name alone)\n",
                                 file.shown.c_str(), at->second->shown.c_str());
            status = kToolFailed;
        }
    }
    for (const PackFile& file : files) {
        const std::string& path = file.path;
        // A name that is not valid UTF-8 is used byte for byte, with no conversion.
        const std::string name =
            platform::isValidUtf8(file.display) ? platform::utf8ToSjis(file.display) : file.display;
        // Measured after conversion, because the limit applies to the stored bytes. A name of 25
        // kana is 75 bytes in UTF-8 but 50 in Shift-JIS and fits.
        if (name.size() >= kFileNameSize) {
            output.err += format("%s: name longer than 63 bytes\n", file.shown.c_str());
            status = kToolFailed;
            continue;
        }
        const std::optional<std::vector<uint8_t>> bytes = platform::readFile(path);
        if (!bytes) {
            output.err += format("%s: cannot be read\n", file.shown.c_str());
            status = kToolFailed;
            continue;
        }
        const uint32_t kindBits = KindOfName(name.c_str());
        switch (LoadTypeOfKind(kindBits)) {
            case load::Script: {
                // The same search as in addScript, so the warning looks at exactly the part that
                // becomes the body.
                const size_t start = findStartOffset(bytes->data(), bytes->size());
                if (containsNoCase(*bytes, start, "#Macro")) {
                    output.err += format(
                        "%s: warning: #Macro after #Start is not cut into a macro when the "
                        "archived script is loaded\n",
                        file.shown.c_str());
                }
                // Takes no compress argument: scripts are packed with LZSS even when the store
                // option is set.
                writer.addScript(name.c_str(), bytes->data(), bytes->size());
                break;
            }
            case load::Bitmap: {
                ImageInfo info;
                PooledBytes rows;
                // The file is taken apart here; the archive gets the image description, the
                // palette and the rows, not the file's own headers.
                const BitmapError error = ParseBitmapFile(bytes->data(), bytes->size(), info, rows);
                if (error != BitmapError::None) {
                    output.err += format("%s: %s\n", file.shown.c_str(), bitmapErrorText(error));
                    status = kToolFailed;
                    // Inside the switch this continues the loop over the files, so nothing is
                    // added for the broken one.
                    continue;
                }
                writer.addBitmap(name.c_str(), kindBits, info, rows.data(), rows.size(), compress);
                break;
            }
            case load::Wave: {
                WaveInfo info;
                const WaveError error = ParseWaveImage(bytes->data(), bytes->size(), info);
                if (error != WaveError::None) {
                    output.err += format("%s: %s\n", file.shown.c_str(), waveErrorText(error));
                    status = kToolFailed;
                    continue;
                }
                // The name cannot tell plain waves from ADPCM ones, so the format tag inside the
                // file decides. The wave bit from the name is cleared first, so an ADPCM file does
                // not carry both kinds.
                const uint32_t waveKind =
                    info.formatTag() == kWaveFormatAdpcm ? kind::WaveAdpcm : kind::Wave;
                writer.addWave(name.c_str(), (kindBits & ~kind::Wave) | waveKind, bytes->data(),
                               bytes->size(), compress);
                break;
            }
            case load::Encoded:
                if (kindBits & (kind::Wma | kind::Mp3 | kind::Ogg)) {
                    // Compressed sound may be music, which plays as a stream straight from the
                    // archive: it is stored as it is and marked as a stream (sound requests
                    // find it all the same). It would barely pack anyway.
                    writer.addRaw(name.c_str(), kindBits | kind::Stream, bytes->data(),
                                  bytes->size(), false);
                    break;
                }
                // Encoded files that are none of these three sound kinds are added like raw data
                // and follow the compress option.
                [[fallthrough]];
            default:
                if (kindBits == 0) {
                    output.err += format(
                        "%s: warning: no known extension (kind 0): the engine finds such a file "
                        "only loose, never in an archive\n",
                        file.shown.c_str());
                }
                writer.addRaw(name.c_str(), kindBits, bytes->data(), bytes->size(), compress);
                break;
        }
    }
    // The archive is built in memory, so stopping here leaves an existing file at archivePath as
    // it was.
    if (status != kToolOk) {
        output.err += format("%s: not written\n", archivePath.c_str());
        return status;
    }
    const std::vector<uint8_t> archive = writer.finish();
    if (!platform::writeFileAtomic(archivePath, archive.data(), archive.size())) {
        output.err += format("%s: cannot be written\n", archivePath.c_str());
        return kToolFailed;
    }
    output.out += format("%s: %zu entries, %zu bytes\n", archivePath.c_str(), writer.entries.size(),
                         archive.size());
    return kToolOk;
}

namespace {

// The bytes an entry takes in the archive and the bytes of the file extract writes for it; the
// directory's sizes alone count only the data part (a script holding no "#Start" shows 0 there).
// False when a header block cannot be read.
bool entrySizes(platform::File& file, const ArchiveDirectory& directory, const FileEntry& e,
                uint64_t* stored, uint64_t* extracted) {
    const uint32_t header = headerBlockSize(e.loadType);
    *stored = uint64_t{header} + e.packedSize;
    *extracted = e.size;
    uint8_t block[kBitmapHeaderSize];
    // Without a header block the two sums above are already final.
    if (header == 0) return true;
    // Leaves both sums without their variable parts, so the caller has to treat them as incomplete
    // when this returns false.
    if (!file.seek(e.offset) || file.read(block, header) != header) return false;
    if (e.loadType == load::Script) {
        if (!Unscramble(directory.key, block, kScriptHeaderSize)) return false;
        const ScriptHeader h = readScriptHeader(block);
        *stored += h.prefixPacked;
        *extracted += h.prefixSize;
    } else if (e.loadType == load::Bitmap || e.loadType == load::BitmapUnread) {
        if (!Unscramble(directory.key, block, kBitmapHeaderSize)) return false;
        ImageInfo info;
        readBitmapHeader(block, info);
        // The extracted file gets the headers and palette that BuildBitmapFile writes. With 256
        // colours stored grows by 1024 bytes and extracted by 54 + 1024 = 1078.
        const uint64_t palette = info.paletteCount > 0 ? uint64_t(info.paletteCount) * 4 : 0;
        *stored += palette;
        *extracted += 54 + palette;
    }
    return true;
}

}  // namespace

// Prints a row for each entry, damaged ones included, so the table stays complete. Only header
// blocks are read, so broken packed data can go unnoticed here; VerifyArchive decodes it.
int ListArchive(const std::string& archivePath, ToolOutput& output) {
    OpenArchive archive;
    if (!openArchive(archivePath, archive, output)) return kToolFailed;
    int status = kToolOk;
    output.out += "name\tkind\tload\tstored\tsize\toffset\n";
    for (size_t i = 0; i < archive.directory.entries.size(); ++i) {
        const FileEntry& e = archive.directory.entries[i];
        const uint64_t start = uint64_t{e.offset} + headerBlockSize(e.loadType);
        EntryError error = EntryError::None;
        uint64_t stored = 0, extracted = 0;
        // entrySizes is not called in this case, so the row shows 0 for both sizes.
        if (e.offset < kArchiveMagicSize || start > archive.directory.dataEnd) {
            error = EntryError::OutsideArchive;
        } else if (!entrySizes(*archive.file, archive.directory, e, &stored, &extracted)) {
            error = EntryError::ReadFailed;
        } else if (e.loadType != load::Script && e.loadType != load::Bitmap &&
                   e.loadType != load::BitmapUnread) {
            // Scripts and bitmaps have a variable part before their data; verify checks those.
            error = CheckDataPart(e, start, e.packedSize, e.size, archive.directory.dataEnd);
        }
        output.out +=
            format("%s\t%08" PRIx32 "\t%" PRIx32 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu32 "\n",
                   displayName(e.name).c_str(), e.kind, e.loadType, stored, extracted, e.offset);
        // Only the first bad entry is described; the status stays failed while the remaining rows
        // are printed.
        if (error != EntryError::None && status == kToolOk) {
            output.err += format("%s: entry %zu \"%s\": %s\n", archivePath.c_str(), i,
                                 displayName(e.name).c_str(), entryErrorText(error));
            status = kToolFailed;
        }
    }
    return status;
}

// A bad entry is reported and passed over, and the others are still extracted. The result is
// kToolFailed if at least one of them was left out.
int ExtractArchive(const std::string& archivePath, const std::string& directory,
                   ToolOutput& output) {
    OpenArchive archive;
    if (!openArchive(archivePath, archive, output)) return kToolFailed;
    if (!platform::isDirectory(directory) && !platform::makeDirectory(directory)) {
        output.err += format("%s: cannot be created\n", directory.c_str());
        return kToolFailed;
    }
    int status = kToolOk;
    for (const FileEntry& e : archive.directory.entries) {
        const std::string shown = displayName(e.name);
        // The name comes from the archive and has to resolve to a place inside directory before
        // anything is written. An empty name is tested for separately, since it names no file.
        const platform::Resolved target = platform::resolveGamePath(directory, "", e.name, false);
        if (target.error != platform::PathError::None || e.name[0] == 0) {
            output.err += format("%s: name refused (it names no file inside %s)\n", shown.c_str(),
                                 directory.c_str());
            status = kToolFailed;
            continue;
        }
        DecodedEntry decoded;
        // The entry is decoded completely before the target is touched, so a damaged one neither
        // creates a file nor replaces an existing one.
        const EntryError error = DecodeArchiveEntry(*archive.file, archive.directory, e, decoded);
        if (error != EntryError::None) {
            output.err += format("%s: %s\n", shown.c_str(), entryErrorText(error));
            status = kToolFailed;
            continue;
        }
        const bool bitmap = e.loadType == load::Bitmap || e.loadType == load::BitmapUnread;
        // decoded.bytes may be moved away because nothing reads it afterwards; the bitmap branch
        // needs the rows and the image description together.
        const std::vector<uint8_t> bytes =
            bitmap ? BuildBitmapFile(decoded.image, decoded.bytes.data(), decoded.bytes.size())
                   : std::move(decoded.bytes);
        if (!platform::writeFileAtomic(target.path, bytes.data(), bytes.size())) {
            output.err += format("%s: cannot be written\n", target.path.c_str());
            status = kToolFailed;
            continue;
        }
        output.out += format("%s\n", shown.c_str());
    }
    return status;
}

// Decodes entries just as ExtractArchive does but writes nothing, and stops at the first one that
// fails. Memory use stays at about one entry, since each result is dropped before the next is
// read.
int VerifyArchive(const std::string& archivePath, ToolOutput& output) {
    OpenArchive archive;
    if (!openArchive(archivePath, archive, output)) return kToolFailed;
    for (size_t i = 0; i < archive.directory.entries.size(); ++i) {
        const FileEntry& e = archive.directory.entries[i];
        DecodedEntry decoded;
        const EntryError error = DecodeArchiveEntry(*archive.file, archive.directory, e, decoded);
        if (error != EntryError::None) {
            output.err += format("%s: entry %zu \"%s\": %s\n", archivePath.c_str(), i,
                                 displayName(e.name).c_str(), entryErrorText(error));
            return kToolFailed;
        }
    }
    output.out +=
        format("%s: %zu entries ok\n", archivePath.c_str(), archive.directory.entries.size());
    return kToolOk;
}

}  // namespace tov
