// The slot files of the running game and the info items of their save menus.
#include "core/save_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/byte_order.h"
#include "base/message.h"
#include "base/name_table.h"
#include "config/text_scan.h"
#include "core/engine_system.h"
#include "core/system_data_file.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/expression.h"

namespace tov {

namespace {

// Slot files are read and written here, and the info items of a save menu are converted in both
// directions. BuildSaveInfo walks a command's arguments and appends one item for each: a picture
// cut from a sprite, a time text or an evaluated expression. ApplySaveInfo walks a similar list
// and hands the stored items back by position to variables and sprites. The items carry no names,
// so both lists must agree in order. Both functions read from the script's shared argument cursor,
// which the caller must already have moved past the slot number.
constexpr size_t kWordSize = 64;
constexpr size_t kItemArgumentSize = 256;

// Gives an empty string when SAVEDATA under the base directory cannot be resolved; ReadSlotFile
// takes that as having no second place to look.
std::string gameSaveDirectory() {
    const platform::Resolved own =
        platform::resolveGamePath(host().baseDirectory, "", "SAVEDATA", false);
    return own.error == platform::PathError::None ? own.path : std::string();
}

InfoItem textItem(std::string text) {
    InfoItem item;
    item.type = kInfoText;
    item.text = std::move(text);
    return item;
}

InfoItem timeItem(bool longForm) {
    const std::time_t now = std::time(nullptr);
    // Zeroed so that a failed localtime still formats defined values, though not a real date.
    std::tm local{};
    if (const std::tm* t = std::localtime(&now)) local = *t;
    char text[96];
    if (longForm) {
        std::snprintf(text, sizeof text, "%04d年%02d月%02d日 %02d時%02d分%02d秒",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
        // The long form holds Japanese unit characters and is converted to Shift-JIS; the short
        // form below is plain ASCII and needs no conversion.
        return textItem(platform::utf8ToSjis(text));
    }
    // The year is cut to two digits: tm_year 124 is 2024, which prints as 24.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", (local.tm_year + 1900) % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return textItem(text);
}

// Packs a script value into an item so that setFromItem can restore it bit for bit. Texts become
// kInfoText items, while numbers keep their own type code and travel in payload.
InfoItem valueItem(const Value& v) {
    if (v.type == kTypeString) return textItem(v.s);
    InfoItem item;
    item.type = v.type;
    if (v.type == kTypeDouble) {
        // The bit pattern is copied, not the number converted, so fractions survive.
        std::memcpy(&item.payload, &v.d, sizeof v.d);
    } else if (v.type == kTypeFloat) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v.f, sizeof bits);
        item.payload = bits;
    } else if (v.type != kTypeNone) {
        // Going through uint32_t keeps a negative number from being sign-extended: -1 is stored as
        // 0xFFFFFFFF and comes back as -1 when cast to int32_t.
        item.payload = static_cast<uint32_t>(v.i);
    }
    return item;
}

// The picture of a rectangle of the image, clipped to it; the rows stored bottom row first.
std::optional<InfoItem> thumbnailItem(RenderState& r, SpriteImage& image, Rect rect) {
    ImageLock lock(r, image);
    if (!lock.ok()) return std::nullopt;
    const SurfaceView& view = lock.view;
    // Left and top are clamped first because they are the lower limits for right and bottom, which
    // keeps the size from going negative. On an image 640 wide, 700 to 900 becomes 640 to 640, an
    // empty picture.
    rect.left = std::clamp(rect.left, 0, view.width);
    rect.top = std::clamp(rect.top, 0, view.height);
    rect.right = std::clamp(rect.right, rect.left, view.width);
    rect.bottom = std::clamp(rect.bottom, rect.top, view.height);
    ThumbnailShape shape;
    shape.bitsPerPixel = static_cast<uint16_t>(view.format.bitsPerPixel);
    shape.width = static_cast<uint16_t>(rect.right - rect.left);
    shape.height = static_cast<uint16_t>(rect.bottom - rect.top);
    shape.paletteCount = image.surface.paletteCount;
    // Rows are packed without padding: 100 pixels at 24 bits give 300 bytes. Both the copy below
    // and uploadThumbnail rely on this.
    shape.stride = uint32_t{shape.bitsPerPixel} * shape.width / 8;
    // The bounds are those of the whole image, not of the cut rectangle.
    shape.bounds = {0, 0, view.width, view.height};
    shape.colourKey = image.surface.colorKey;
    InfoItem item;
    item.type = kInfoThumbnail;
    WriteThumbnailShape(shape, item);
    // Decides what the three mask words hold: the screen's colour masks for 24-bit pictures and
    // those without a palette, otherwise the first three palette entries.
    const bool masks =
        shape.bitsPerPixel == 24 || shape.paletteCount <= 0 || !image.surface.palette;
    const uint32_t words[3] = {masks ? r.screenFormat.redMask : image.surface.palette[0],
                               masks ? r.screenFormat.greenMask : image.surface.palette[1],
                               masks ? r.screenFormat.blueMask : image.surface.palette[2]};
    for (int i = 0; i < 3; ++i) putU32(item.masks.data() + 4 * i, words[i]);
    const size_t stride = shape.stride;
    const size_t offset =
        static_cast<size_t>(rect.left) * static_cast<size_t>(view.format.bytesPerPixel());
    item.rows.resize(stride * shape.height);
    for (uint16_t y = 0; y < shape.height; ++y) {
        const uint8_t* from = view.row(rect.top + y) + offset;
        // Flips the picture: with a height of 3, source row 0 goes to stored row 2 and source row
        // 2 to stored row 0.
        std::memcpy(item.rows.data() + stride * (shape.height - 1u - y), from, stride);
    }
    return item;
}

// The next argument as it stands (quotes kept, so that a quoted text stays a text when it is
// evaluated); false when there is none.
bool nextItemArgument(ScriptState& s, std::string& out) {
    return TakeArgument(s, out, kItemArgumentSize) != 0;
}

// The thumbnail's rows put into the image at (x, y), clipped to it; only between pictures of the
// same depth, as the pixels are copied as they are.
bool uploadThumbnail(RenderState& r, SpriteImage& image, const InfoItem& item, int32_t x,
                     int32_t y) {
    const ThumbnailShape shape = ReadThumbnailShape(item);
    ImageLock lock(r, image);
    // On a depth mismatch nothing has been drawn yet, so the caller can leave the sprite unmarked.
    if (!lock.ok() || lock.view.format.bitsPerPixel != shape.bitsPerPixel) return false;
    const SurfaceView& view = lock.view;
    const int32_t bytes = view.format.bytesPerPixel();
    // The sums are made in 64 bits so that a large x or y from the script cannot overflow. With x
    // = -10 and a picture 100 wide, left is 0 and right is 90.
    const int64_t left = std::max<int64_t>(0, x),
                  right = std::min<int64_t>(view.width, int64_t{x} + shape.width);
    const int64_t top = std::max<int64_t>(0, y),
                  bottom = std::min<int64_t>(view.height, int64_t{y} + shape.height);
    // A picture lying wholly outside the image counts as success with nothing copied.
    if (left >= right || top >= bottom) return true;
    const size_t rowBytes = static_cast<size_t>(right - left) * static_cast<size_t>(bytes);
    for (int64_t row = top; row < bottom; ++row) {
        const int64_t fromRow = row - y;  // the item's rows run bottom up
        // Undoes the flip and skips what was clipped on the left. For a height of 3 with y = 20,
        // image row 20 reads stored row 2; with x = -10 the copy starts ten pixels into that row.
        const uint8_t* from = item.rows.data() + shape.stride * (shape.height - 1u - fromRow) +
                              static_cast<size_t>(left - x) * static_cast<size_t>(bytes);
        std::memcpy(view.row(static_cast<int32_t>(row)) + static_cast<size_t>(left) * bytes, from,
                    rowBytes);
    }
    return true;
}

// The reverse of valueItem: rebuilds a Value from the item's type and bits, then assigns it.
void setFromItem(ScriptState& s, VariableRecord& v, const InfoItem& item) {
    Value value;
    switch (item.type) {
        case kTypeFlag:
            value.setFlag(static_cast<int32_t>(item.payload));
            break;
        case kTypeInt:
            value.setInt(static_cast<int32_t>(item.payload));
            break;
        case kTypeFloat: {
            const auto bits = static_cast<uint32_t>(item.payload);
            float f = 0;
            std::memcpy(&f, &bits, sizeof f);
            value.setFloat(f);
            break;
        }
        case kTypeDouble: {
            double d = 0;
            std::memcpy(&d, &item.payload, sizeof d);
            value.setDouble(d);
            break;
        }
        case kInfoText:
            value.setString(item.text);
            break;
        default:
            // A picture or an unknown item is no value a variable can hold.
            ClearVariable(v);
            return;
    }
    AssignValue(s, v, value);
}

}  // namespace

// Tries the save data directory first and then the game's own SAVEDATA, so saves lying beside the
// game are still found. Empty when neither holds a readable file.
std::optional<std::vector<uint8_t>> ReadSlotFile(EngineSystem& e, uint32_t slot) {
    const std::string name = SaveFileName(slot);
    const std::string dir = saveDataDirectory(e);
    if (!dir.empty()) {
        if (auto bytes = platform::readFile(dir + "/" + name)) return bytes;
    }
    const std::string own = gameSaveDirectory();
    // When both directories are the same path the file has already been tried, so a second read is
    // skipped.
    if (own.empty() || own == dir) return std::nullopt;
    return platform::readFile(own + "/" + name);
}

bool WriteSlotFile(EngineSystem& e, uint32_t slot, const std::vector<uint8_t>& bytes) {
    const std::string dir = saveDataDirectory(e);
    const std::string name = SaveFileName(slot);
    // The empty check comes first, as joining an empty directory would give a path at the file
    // system root. There is no fallback directory for writing.
    if (!dir.empty() && platform::writeFileAtomic(dir + "/" + name, bytes.data(), bytes.size()))
        return true;
    std::fprintf(stderr, "tov: cannot write %s/%s\n", dir.empty() ? "SAVEDATA" : dir.c_str(),
                 name.c_str());
    ShowSaveFailure(slot);
    return false;
}

void ShowSaveFailure(uint32_t slot) {
    char text[128];
    // The slot is padded to three digits, so slot 7 is shown as Save007.dat.
    std::snprintf(text, sizeof text, "Save%03u.datの保存に失敗しました", slot);
    showMessage(platform::utf8ToSjis(text).c_str(), "save error", kMessageOk);
}

void ShowSlotMessage(uint32_t slot, const char* utf8Text, const char* caption) {
    const std::string text = std::string(utf8Text) + "\n" + SaveFileName(slot);
    showMessage(platform::utf8ToSjis(text).c_str(), caption, kMessageOk);
}

// Consumes arguments until none are left. No arguments give an empty list, which is a success and
// differs from the nullopt of a bad argument. On failure the items gathered so far are dropped,
// and the arguments already taken are not put back.
std::optional<std::vector<uint8_t>> BuildSaveInfo(GameState& g) {
    ScriptState& s = g.script;
    RenderState& r = g.render;
    std::vector<uint8_t> info;
    std::string argument;
    while (nextItemArgument(s, argument)) {
        const char* text = argument.c_str();
        if (findTextNoCase(text, "THUMBNAIL")) {
            std::string name;
            // The sprite name and the rectangle are further arguments of the same item, so they
            // are taken here before the loop looks for the next item.
            if (!GetArgRaw(s, name, kWordSize)) return std::nullopt;
            Sprite* sprite = FindSprite(r, name.c_str());
            if (!sprite || !sprite->image) return std::nullopt;
            int32_t four[4] = {};
            Rect rect{};
            // Result 1 means the four numbers are used as left, top, right and bottom edges;
            // result 2 selects the sprite's own rectangle.
            switch (GetArgRect(s, four)) {
                case 1:
                    rect = {four[0], four[1], four[2], four[3]};
                    break;
                case 2:
                    rect = sprite->rect;
                    break;
                default:
                    return std::nullopt;
            }
            std::optional<InfoItem> item = thumbnailItem(r, *sprite->image, rect);
            if (!item) return std::nullopt;
            AppendInfoItem(*item, info);
        } else if (findTextNoCase(text, "REALTIME_TYPEB")) {
            AppendInfoItem(timeItem(false), info);
        } else if (findTextNoCase(text, "REALTIME_TYPEA")) {
            AppendInfoItem(timeItem(true), info);
        } else {
            Value value;
            // Anything that is not a keyword is an expression, so a variable name stores its
            // current value.
            if (!EvaluateExpression(s, argument, &value)) return std::nullopt;
            AppendInfoItem(valueItem(value), info);
        }
    }
    return info;
}

// A null list means there is no save to show, which differs from a list that is too short. The
// index next pairs arguments with items: for the arguments A, NULL, B, variable A gets item 0,
// item 1 is passed over and B gets item 2.
int ApplySaveInfo(GameState& g, const std::vector<InfoItem>* items) {
    ScriptState& s = g.script;
    RenderState& r = g.render;
    size_t next = 0;
    std::string argument;
    while (GetArgRaw(s, argument, kWordSize)) {
        const bool skip = compareNames(argument.c_str(), "NULL") == 0;
        const bool thumbnail = compareNames(argument.c_str(), "THUMBNAIL") == 0;
        const bool left = items && next < items->size();
        if (skip) {
            if (left) ++next;
            continue;
        }
        if (thumbnail) {
            std::string name;
            int32_t x = 0, y = 0, w = 0, h = 0;
            // Incomplete thumbnail arguments fail the command when a save is being shown, but end
            // it quietly when there is none.
            if (!GetArgRaw(s, name, kWordSize) || !GetArgInt(s, &x) || !GetArgInt(s, &y))
                return items ? kCommandFailed : kCommandFinished;
            Sprite* sprite = FindSprite(r, name.c_str());
            if (!sprite || !sprite->image) return items ? kCommandFailed : kCommandFinished;
            // The size is read even when a save exists and does not use it; otherwise the loop
            // would take the two numbers for variable names.
            const bool sized = GetArgInt(s, &w) && GetArgInt(s, &h);
            if (!items) {
                // No save: the thumbnail's place shows nothing.
                if (!sized) return kCommandFinished;
                // Here w and h are sizes, so they are added to the position to get the edges that
                // Rect holds.
                const Rect area{x, y, wrapAdd(x, w), wrapAdd(y, h)};
                FillImage(r, sprite->image, sprite->image->surface.colorKey, &area);
                MarkSpriteChanged(r, sprite);
                continue;
            }
            // With the items used up the sprite keeps its present picture, whereas a variable in
            // the same position is cleared.
            if (!left) continue;
            // The item is consumed before its type is checked, so an unsuitable one does not shift
            // the items that follow.
            const InfoItem& item = (*items)[next++];
            if (item.type == kInfoThumbnail) {
                // A picture of another depth (the player changed the colour depth since) is
                // left out rather than shown as noise.
                if (uploadThumbnail(r, *sprite->image, item, x, y)) MarkSpriteChanged(r, sprite);
            }
            continue;
        }
        VariableRecord* v = FindVariable(s, argument);
        // Without a save, unknown names are passed over so that the remaining arguments are still
        // cleared; with one, an unknown name fails the command, and values assigned before it
        // stay.
        if (!items) {
            if (v) ClearVariable(*v);
            continue;
        }
        if (!v) return kCommandFailed;
        if (left) {
            setFromItem(s, *v, (*items)[next++]);
        } else {
            ClearVariable(*v);
        }
    }
    return kCommandFinished;
}

}  // namespace tov
