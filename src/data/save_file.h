// Save files "Save%03d.dat": the game's file key, the scramble key, the info items a save menu
// shows, and the scrambled snapshot of the game state. Only the stored form lives here; what the
// snapshot is made from and what a load does with it belong to core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/scramble.h"
#include "data/stored_variable.h"

namespace tov {

inline constexpr size_t kSaveNameSize = 64;
inline constexpr size_t kSaveFileKeySize = 16;
inline constexpr size_t kSaveHeaderSize = kSaveFileKeySize + kScrambleKeySize + 4;
inline constexpr size_t kSpriteStateWords = 13;
inline constexpr size_t kSavedMotionSize = 160;
inline constexpr size_t kSavedRestoreSize = 132;
inline constexpr size_t kSaveTailSize = 3 * kSaveNameSize + 4;
inline constexpr size_t kMaxSavedActionNames = 127;
inline constexpr uint32_t kSavedSpriteTextWindow = 0x4000000;  // sprite flags: a text window
inline constexpr uint32_t kInfoText = 16;
inline constexpr uint32_t kInfoThumbnail = 0x1000;
inline constexpr size_t kThumbnailHeaderSize = 36;
inline constexpr size_t kThumbnailMaskSize = 12;
static_assert(kSaveHeaderSize == 60 && kSaveTailSize == 196);

// "Save%03d.dat" for the slot.
std::string SaveFileName(uint32_t slot);

// Why a save file or its snapshot was refused.
enum class SaveFileError {
    Short,        // the file ends inside its header, info or snapshot
    OtherGame,    // the file key is not this game's
    BadInfo,      // an info item does not fit in the info block
    BadSnapshot,  // a count, length or record of the snapshot does not fit
    BadName,      // a name without its zero, or with characters no name has
    BadContext,   // a context names no script or macro, or a position outside its text
    UnsafePath    // a script, picture or music named by a path that leaves the game directory
};
const char* saveFileErrorText(SaveFileError error);

// One context of the saved chain, innermost first. The innermost one has no saved command.
struct SnapshotContext {
    std::string ownerName;  // a script file's name, or a macro's (no '.')
    std::string savedCommandName;
    uint32_t savedStep = 0;
    std::string sceneName;
    uint32_t position = 0;  // offset in the owner's text
    bool hasLocals = false;
    std::vector<StoredVariable> locals;
};

struct SnapshotSprite {
    std::string name;
    std::array<uint32_t, kSpriteStateWords> state{};  // state[1] is the flags word
    std::vector<std::array<uint8_t, kSavedMotionSize>> motions;
    uint32_t textShown = 0;  // with a text window (flags 0x4000000)
    std::string text;        // the laid-out text, zero-separated lines
    bool hasTextWindow() const { return (state[1] & kSavedSpriteTextWindow) != 0; }
};

struct SnapshotImage {
    std::string name;
    bool filled = true;  // a source field beginning with 0: a fill of fillColour
    uint32_t fillColour = 0;
    std::string sourceFile;  // when not filled
    std::string maskFile;    // empty: no mask from a file
};

struct SnapshotTrigger {
    std::array<uint8_t, kSavedRestoreSize> record{};
    std::vector<std::string> actionNames;  // at most 127
};

struct SaveSnapshot {
    std::vector<SnapshotContext> contexts;  // innermost first; never empty when encoded
    std::vector<StoredVariable> variables;
    std::vector<SnapshotSprite> sprites;
    std::vector<SnapshotImage> images;
    std::vector<SnapshotTrigger> triggers;
    std::string windowSpriteName;
    std::string cursorSpriteName;
    std::string musicName;
    uint32_t musicParam = 0;
};

// The snapshot in the clear, padded (the caller scrambles it under SaveKey()). Names longer
// than 63 bytes are cut; triggers with more than 127 action names are left out (they cannot be
// stored), and *droppedTriggers (when given) counts them.
std::vector<uint8_t> EncodeSnapshot(const SaveSnapshot& snapshot,
                                    size_t* droppedTriggers = nullptr);

// Reads a snapshot in the clear. Every name must end inside its field and be a plain name
// (contexts, variables, sprites, images); every count must fit in the bytes left; picture names
// must stay inside the game directory. Nothing is reserved ahead of the bytes that back it.
Result<SaveSnapshot, SaveFileError> DecodeSnapshot(const uint8_t* bytes, size_t length);

// The fixed key saves are written under; readers use the key stored in the file.
ScrambleKey SaveKey();

// An info item as it is stored: a 16-byte value header, then a text or a thumbnail.
struct InfoItem {
    uint32_t type = 0;
    uint64_t payload = 0;  // flag, integer, float, double: the value's 8 bytes
    std::string text;      // type 16
    // type 0x1000
    std::array<uint8_t, kThumbnailHeaderSize> pictureHeader{};
    std::array<uint8_t, kThumbnailMaskSize> masks{};
    std::vector<uint8_t> rows;  // height rows of stride bytes, the top row last
};

// The thumbnail header's fields, as the picture header lays them out.
struct ThumbnailShape {
    uint16_t bitsPerPixel = 0, width = 0, height = 0;
    int16_t paletteCount = 0;
    uint32_t stride = 0;  // bitsPerPixel * width / 8, not rounded up
    std::array<int32_t, 4> bounds{};
    uint32_t colourKey = 0;
};
ThumbnailShape ReadThumbnailShape(const InfoItem& item);
void WriteThumbnailShape(const ThumbnailShape& shape, InfoItem& item);

void AppendInfoItem(const InfoItem& item, std::vector<uint8_t>& info);
// The items of an info block in order; BadInfo when one runs past the end, or a thumbnail's
// size does not match its header.
Result<std::vector<InfoItem>, SaveFileError> DecodeInfo(const uint8_t* bytes, size_t length);

// A save file: the whole file's bytes from the plain info and the padded plain snapshot (which
// is scrambled here under SaveKey()).
std::vector<uint8_t> EncodeSaveFile(const std::array<uint8_t, kSaveFileKeySize>& fileKey,
                                    std::string_view info, std::vector<uint8_t> snapshot);

struct SaveFileParts {
    std::vector<uint8_t> info;      // plain
    std::vector<uint8_t> snapshot;  // unscrambled with the file's own key
};
// Checks the file key against fileKey, then splits and unscrambles. With infoOnly the snapshot
// is neither checked for length nor read.
Result<SaveFileParts, SaveFileError> DecodeSaveFile(
    const uint8_t* bytes, size_t length, const std::array<uint8_t, kSaveFileKeySize>& fileKey,
    bool infoOnly = false);

// The same file with its info block replaced and its snapshot kept as stored. Unlike an
// in-place rewrite, the result has no stale bytes behind its end.
Result<std::vector<uint8_t>, SaveFileError> ReplaceSaveInfo(const uint8_t* bytes, size_t length,
                                                            std::string_view info);

// What a load needs to know about the scripts to check a snapshot's contexts.
class SnapshotScripts {
  public:
    virtual ~SnapshotScripts() = default;
    // The length of the named script's or macro's text; false when there is none by that name.
    virtual bool textLength(std::string_view ownerName, uint32_t* length) const = 0;
};
// BadContext when a context names an unknown owner or a position at or beyond its text's end.
Result<void, SaveFileError> CheckSnapshotContexts(const SaveSnapshot& snapshot,
                                                  const SnapshotScripts& scripts);

// 1 when a picture name stays inside the game directory: not absolute, no drive, no ".." part.
bool IsContainedPath(std::string_view name);

}  // namespace tov
