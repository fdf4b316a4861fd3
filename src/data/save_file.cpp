// Save files: the header, the info items and the snapshot's stored layout, with every count and
// length checked against the bytes that are really there.
#include "data/save_file.h"

#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "base/sjis.h"
#include "config/text_scan.h"

namespace tov {

namespace {

// The fixed parts of the save key and of the padding. Any values within the scrambler's rules
// serve, since readers take the key from the file.
constexpr uint32_t kKeyXor = 0x5A3C6981;
constexpr uint32_t kKeyBitStride = 13;
constexpr uint32_t kKeyChainXor = 0x2E4D71B6;
constexpr uint32_t kKeyByteStride = 101;  // a prime: the padded length is never a multiple of it
// With this mask, a padded length whose remainder by 64 is below 8 is passed over in
// EncodeSnapshot, so 1024 and 1028 are refused while 1032 is accepted.
constexpr uint32_t kPadMask = 0x38;
constexpr uint32_t kFiller = 0x3C96A55A;

// These sizes are the smallest a stored record can take, or its exact size where nothing in it
// varies. They must change together with the encoder, because the readers divide the bytes left by
// them to judge a count and then skip some checks on single fields.
constexpr size_t kVariableMinSize = kSaveNameSize + 8;
constexpr size_t kOuterContextSize = 3 * kSaveNameSize + 8;
constexpr size_t kSpriteMinSize = kSaveNameSize + 4 * kSpriteStateWords + 4;
constexpr size_t kImageSize = 3 * kSaveNameSize;
constexpr size_t kInfoHeaderSize = 16;

// Goes through putU32 instead of copying the integer's memory, so that the stored byte order is
// the one getU32 reads back in Reader.
void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    putU32(b, v);
    out.insert(out.end(), b, b + 4);
}

void appendName(std::vector<uint8_t>& out, std::string_view name) {
    // The field is zeroed first and at most 63 bytes are copied, so the last byte is still zero
    // and Reader::name finds its terminator. A 70-byte name is cut to 63 bytes, and an empty name
    // becomes 64 zeros.
    const size_t at = out.size();
    out.resize(at + kSaveNameSize, 0);
    std::memcpy(out.data() + at, name.data(), std::min(name.size(), kSaveNameSize - 1));
}

// A bounded reader over the snapshot: every read says whether the bytes were there.
struct Reader {
    const uint8_t* bytes;
    size_t length;
    size_t at = 0;

    // The subtraction relies on at never passing length, as it would otherwise wrap to a huge
    // value and let later checks pass. Code that moves at by hand must therefore compare with
    // left() first.
    size_t left() const { return length - at; }
    bool u8(uint8_t* v) {
        if (left() < 1) return false;
        *v = bytes[at++];
        return true;
    }
    // A failed read moves nothing and leaves *v as it was. Callers that ignore the result have
    // already compared left() with the size of the whole record.
    bool u32(uint32_t* v) {
        if (left() < 4) return false;
        *v = getU32(bytes + at);
        at += 4;
        return true;
    }
    // A 64-byte name field, which must hold its terminating zero.
    bool name(std::string* out) {
        if (left() < kSaveNameSize) return false;
        const auto* field = reinterpret_cast<const char*>(bytes + at);
        // The search stops at the field's 64 bytes, so a missing zero cannot carry it into the
        // next field. Bytes behind the first zero are ignored, yet the cursor still moves by the
        // full 64.
        const void* end = std::memchr(field, 0, kSaveNameSize);
        if (!end) return false;
        out->assign(field, static_cast<const char*>(end) - field);
        at += kSaveNameSize;
        return true;
    }
    // A count of records of at least recordSize bytes each, which must fit in the bytes left.
    bool count(uint32_t* n, size_t recordSize) { return u32(n) && *n <= left() / recordSize; }
};

bool plain(const std::string& name) {
    return isPlainName(name.c_str()) != 0;
}

// Too few bytes for the field give BadSnapshot, while a full field without a zero or with a name
// that is not plain gives BadName. The length is tested here first because Reader::name returns
// the same false for both.
Result<void, SaveFileError> readName(Reader& r, std::string* out, bool mustBePlain) {
    const size_t at = r.at;
    if (r.left() < kSaveNameSize) return Failure{SaveFileError::BadSnapshot};
    if (!r.name(out)) {
        r.at = at;
        return Failure{SaveFileError::BadName};
    }
    if (mustBePlain && !plain(*out)) return Failure{SaveFileError::BadName};
    return {};
}

Result<void, SaveFileError> readVariables(Reader& r, uint32_t count,
                                          std::vector<StoredVariable>& out) {
    for (uint32_t i = 0; i < count; ++i) {
        // The caller's count test used the minimum size, and a stored variable may be longer, so
        // the bytes left are tested again for each one. The test also covers the 64 bytes searched
        // on the next line.
        if (r.left() < kVariableMinSize) return Failure{SaveFileError::BadSnapshot};
        if (!std::memchr(r.bytes + r.at, 0, kSaveNameSize)) return Failure{SaveFileError::BadName};
        StoredVariable v;
        // The reader's own cursor is passed by address, so the next variable begins where this
        // call leaves it.
        if (!ReadStoredVariable(r.bytes, r.length, &r.at, &v))
            return Failure{SaveFileError::BadSnapshot};
        if (!plain(v.name)) return Failure{SaveFileError::BadName};
        out.push_back(std::move(v));
    }
    return {};
}

// A context's owner is opened by name: a script file's name (with a '.') must not lead out of
// the game directory. Scene and command names are only looked up, and need no more than their
// zero: scene labels may hold any characters.
Result<void, SaveFileError> readOwner(Reader& r, std::string* owner) {
    TOV_TRY(readName(r, owner, true));
    if (owner->find('.') != std::string::npos && !IsContainedPath(*owner))
        return Failure{SaveFileError::UnsafePath};
    return {};
}

// The chain is read as a first context without a marker, then a run of marked records until marker
// 0. Marker 2 gives locals to the context read last, and marker 1 adds the next outer context. Two
// contexts where the inner one has locals are thus stored as context, 2, locals, 1, context, 0.
Result<void, SaveFileError> readContexts(Reader& r, SaveSnapshot& s) {
    SnapshotContext inner;
    TOV_TRY(readOwner(r, &inner.ownerName));
    TOV_TRY(readName(r, &inner.sceneName, false));
    if (!r.u32(&inner.position)) return Failure{SaveFileError::BadSnapshot};
    s.contexts.push_back(std::move(inner));
    for (;;) {
        uint8_t marker = 0;
        if (!r.u8(&marker)) return Failure{SaveFileError::BadSnapshot};
        if (marker == 0) return {};
        if (marker == 2) {
            uint32_t n = 0;
            if (!r.count(&n, kVariableMinSize)) return Failure{SaveFileError::BadSnapshot};
            // The flag is set even when the count is 0, which keeps a context with an empty set of
            // locals apart from one that has none stored. EncodeSnapshot writes marker 2 for the
            // first kind and no marker for the second.
            s.contexts.back().hasLocals = true;
            TOV_TRY(readVariables(r, n, s.contexts.back().locals));
        } else if (marker == 1) {
            // The record is three names and two words, 3 * 64 + 8 = 200 bytes. Testing them
            // together is what allows the two u32 results below to be ignored.
            if (r.left() < kOuterContextSize) return Failure{SaveFileError::BadSnapshot};
            SnapshotContext next;
            TOV_TRY(readOwner(r, &next.ownerName));
            TOV_TRY(readName(r, &next.savedCommandName, false));
            r.u32(&next.savedStep);
            TOV_TRY(readName(r, &next.sceneName, false));
            r.u32(&next.position);
            s.contexts.push_back(std::move(next));
        }
        // Other marker values are stepped over, as older writers may leave them.
    }
}

// The caller must have made sure that 64 bytes are left, because field[0] and the colour are read
// without a test here. readImages does so through its count, as an image record has a fixed size.
Result<void, SaveFileError> readPicture(Reader& r, bool source, SnapshotImage& image) {
    const uint8_t* field = r.bytes + r.at;
    std::string name;
    // A first byte of 0 means no file is named. For the source, the colour then sits in bytes 1 to
    // 4, behind that zero; for the mask, the name simply stays empty. This case must skip
    // IsContainedPath, which refuses an empty name.
    if (field[0] == 0) {
        if (source) image.fillColour = getU32(field + 1);
        r.at += kSaveNameSize;
    } else {
        TOV_TRY(readName(r, &name, false));
        if (!IsContainedPath(name)) return Failure{SaveFileError::UnsafePath};
    }
    if (source) {
        // The flag has to be taken from the name before the next line moves the name away.
        image.filled = name.empty();
        image.sourceFile = std::move(name);
    } else {
        image.maskFile = std::move(name);
    }
    return {};
}

Result<void, SaveFileError> readSprites(Reader& r, SaveSnapshot& s) {
    uint32_t n = 0;
    if (!r.count(&n, kSpriteMinSize)) return Failure{SaveFileError::BadSnapshot};
    for (uint32_t i = 0; i < n; ++i) {
        // The count was tested against the 120-byte minimum, but motions and text make a sprite
        // longer, so earlier sprites may have used up the bytes that test relied on. Passing here
        // also covers the name, the 13 state words and the motion count, 64 + 52 + 4 bytes.
        if (r.left() < kSpriteMinSize) return Failure{SaveFileError::BadSnapshot};
        SnapshotSprite sprite;
        TOV_TRY(readName(r, &sprite.name, true));
        for (uint32_t& word : sprite.state) r.u32(&word);
        uint32_t motions = 0;
        // The limit is taken after the count itself has been read: with 1000 bytes left, at most 6
        // motions of 160 bytes pass. That bounds the resize below and lets the copies run without
        // further tests.
        if (!r.count(&motions, kSavedMotionSize)) return Failure{SaveFileError::BadSnapshot};
        sprite.motions.resize(motions);
        for (auto& m : sprite.motions) {
            std::memcpy(m.data(), r.bytes + r.at, kSavedMotionSize);
            r.at += kSavedMotionSize;
        }
        // The flags come from state[1], so the state words must be read before this. The text part
        // has no marker of its own; encoder and decoder agree on it through this flag alone.
        if (sprite.hasTextWindow()) {
            uint32_t length = 0;
            if (!r.u32(&length) || !r.u32(&sprite.textShown) || length > r.left())
                return Failure{SaveFileError::BadSnapshot};
            // A reveal position past the text would walk the lines beyond the buffer.
            if (sprite.textShown > length) return Failure{SaveFileError::BadSnapshot};
            sprite.text.assign(reinterpret_cast<const char*>(r.bytes + r.at), length);
            r.at += length;
        }
        s.sprites.push_back(std::move(sprite));
    }
    return {};
}

Result<void, SaveFileError> readImages(Reader& r, SaveSnapshot& s) {
    uint32_t n = 0;
    if (!r.count(&n, kImageSize)) return Failure{SaveFileError::BadSnapshot};
    // An image takes exactly 192 bytes and the count has been tested against the bytes left, so a
    // damaged count cannot make this reserve more entries than the file could hold.
    s.images.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        SnapshotImage image;
        TOV_TRY(readName(r, &image.name, true));
        TOV_TRY(readPicture(r, true, image));
        TOV_TRY(readPicture(r, false, image));
        s.images.push_back(std::move(image));
    }
    return {};
}

Result<void, SaveFileError> readTriggers(Reader& r, SaveSnapshot& s) {
    for (;;) {
        uint8_t marker = 0;
        if (!r.u8(&marker)) return Failure{SaveFileError::BadSnapshot};
        // Any marker other than 0 starts a trigger here, whereas readContexts steps over markers
        // it does not know. EncodeSnapshot writes 1.
        if (marker == 0) return {};
        SnapshotTrigger t;
        uint8_t n = 0;
        // The extra byte is the name count that follows the record, so the u8 result below needs
        // no test.
        if (r.left() < kSavedRestoreSize + 1) return Failure{SaveFileError::BadSnapshot};
        std::memcpy(t.record.data(), r.bytes + r.at, kSavedRestoreSize);
        r.at += kSavedRestoreSize;
        r.u8(&n);
        // The count byte could hold up to 255, but values above 127 are refused, the same limit at
        // which EncodeSnapshot drops a trigger.
        if (n > kMaxSavedActionNames || n > r.left() / kSaveNameSize)
            return Failure{SaveFileError::BadSnapshot};
        t.actionNames.resize(n);
        for (std::string& name : t.actionNames) TOV_TRY(readName(r, &name, false));
        s.triggers.push_back(std::move(t));
    }
}

}  // namespace

std::string SaveFileName(uint32_t slot) {
    char name[32];
    // Three digits is a minimum width: slot 7 gives Save007.dat and slot 1234 gives Save1234.dat.
    // The largest 32-bit slot has ten digits, which makes 18 characters and a zero, well within
    // the buffer.
    std::snprintf(name, sizeof name, "Save%03u.dat", slot);
    return name;
}

const char* saveFileErrorText(SaveFileError error) {
    // There is no default case, so that a compiler can warn when a new error has no text. The
    // return after the switch serves values outside the enum.
    switch (error) {
        case SaveFileError::Short:
            return "the file is cut short";
        case SaveFileError::OtherGame:
            return "the file was saved by another game";
        case SaveFileError::BadInfo:
            return "an info item does not fit in the file";
        case SaveFileError::BadSnapshot:
            return "the saved state is damaged";
        case SaveFileError::BadName:
            return "a name in the saved state is damaged";
        case SaveFileError::BadContext:
            return "the saved state names a script position that does not exist";
        case SaveFileError::UnsafePath:
            return "the saved state names a file outside the game directory";
    }
    return "unknown error";
}

ScrambleKey SaveKey() {
    ScrambleKey key;
    // The order of the operations matches the param indices filled below. EncodeSnapshot chooses
    // its padding with kKeyByteStride, so a different stride must be changed in that constant, not
    // here.
    key.op = {kScrambleXor, kScrambleBitStride, kScrambleChainXor, kScrambleByteStride, 0, 0, 0, 0};
    key.param[0] = kKeyXor;
    key.param[1] = kKeyBitStride;
    key.param[2] = kKeyChainXor;
    key.param[3] = kKeyByteStride;
    return key;
}

// The parts must be written in the order DecodeSnapshot reads them: contexts, variables, sprites,
// images, triggers, then the fixed tail. There are no section tags, so a part moved or resized on
// one side shifts everything behind it.
std::vector<uint8_t> EncodeSnapshot(const SaveSnapshot& s, size_t* droppedTriggers) {
    std::vector<uint8_t> out;
    out.reserve(1024);
    static const SnapshotContext kNone;
    // The decoder expects a first context without asking whether there is one, so an empty chain
    // is written as one blank context.
    const SnapshotContext& inner = s.contexts.empty() ? kNone : s.contexts.front();
    appendName(out, inner.ownerName);
    appendName(out, inner.sceneName);
    appendU32(out, inner.position);
    // Taking at least 1 makes the loop run once for an empty chain, which is why the loop tests i
    // against the real size before it touches the locals.
    const size_t contexts = std::max<size_t>(s.contexts.size(), 1);
    for (size_t i = 0; i < contexts; ++i) {
        // Locals go out before the next context's header, because the reader attaches them to the
        // context it read last.
        if (i < s.contexts.size() && s.contexts[i].hasLocals) {
            out.push_back(2);
            appendU32(out, static_cast<uint32_t>(s.contexts[i].locals.size()));
            for (const StoredVariable& v : s.contexts[i].locals) AppendStoredVariable(v, out);
        }
        if (i + 1 >= contexts) break;
        const SnapshotContext& next = s.contexts[i + 1];
        out.push_back(1);
        appendName(out, next.ownerName);
        appendName(out, next.savedCommandName);
        appendU32(out, next.savedStep);
        appendName(out, next.sceneName);
        appendU32(out, next.position);
    }
    out.push_back(0);

    appendU32(out, static_cast<uint32_t>(s.variables.size()));
    for (const StoredVariable& v : s.variables) AppendStoredVariable(v, out);

    appendU32(out, static_cast<uint32_t>(s.sprites.size()));
    for (const SnapshotSprite& sprite : s.sprites) {
        appendName(out, sprite.name);
        for (uint32_t word : sprite.state) appendU32(out, word);
        appendU32(out, static_cast<uint32_t>(sprite.motions.size()));
        for (const auto& m : sprite.motions) out.insert(out.end(), m.begin(), m.end());
        if (sprite.hasTextWindow()) {
            appendU32(out, static_cast<uint32_t>(sprite.text.size()));
            appendU32(out, sprite.textShown);
            out.insert(out.end(), sprite.text.begin(), sprite.text.end());
        }
    }

    appendU32(out, static_cast<uint32_t>(s.images.size()));
    for (const SnapshotImage& image : s.images) {
        appendName(out, image.name);
        if (image.filled) {
            // The colour starts at byte 1 so that byte 0 stays zero, which is how readPicture
            // recognises a fill. An image that is not filled therefore needs a sourceFile, as an
            // empty one is stored as 64 zeros and reads back as a fill of colour 0.
            const size_t at = out.size();
            out.resize(at + kSaveNameSize, 0);
            putU32(out.data() + at + 1, image.fillColour);
        } else {
            appendName(out, image.sourceFile);
        }
        appendName(out, image.maskFile);
    }

    size_t dropped = 0;
    for (const SnapshotTrigger& t : s.triggers) {
        // Triggers are stored as a list ended by a 0 marker and not behind a count, so one can be
        // left out without correcting anything written earlier. The limit also keeps the size
        // within the single byte written below.
        if (t.actionNames.size() > kMaxSavedActionNames) {
            ++dropped;
            continue;
        }
        out.push_back(1);
        out.insert(out.end(), t.record.begin(), t.record.end());
        out.push_back(static_cast<uint8_t>(t.actionNames.size()));
        for (const std::string& name : t.actionNames) appendName(out, name);
    }
    out.push_back(0);
    if (droppedTriggers) *droppedTriggers = dropped;

    appendName(out, s.windowSpriteName);
    appendName(out, s.cursorSpriteName);
    appendName(out, s.musicName);
    appendU32(out, s.musicParam);

    // The padding keeps the length a multiple of 4 and never a multiple of the byte stride, so
    // that the byte permutation can be undone.
    const size_t length = out.size();
    // The padding is 1 to 4 bytes at first, never 0, and grows by 4 until both tests pass. A
    // length of 402 would become 404, which is 4 * 101, so it is padded to 408. A length of 1022
    // passes over 1024 and 1028 and ends at 1032.
    size_t pad = 4 - length % 4;
    while ((length + pad) % kKeyByteStride == 0 || ((length + pad) & kPadMask) == 0) pad += 4;
    uint8_t filler[4];
    putU32(filler, kFiller);
    for (size_t i = 0; i < pad; ++i) out.push_back(filler[i % 4]);
    return out;
}

Result<SaveSnapshot, SaveFileError> DecodeSnapshot(const uint8_t* bytes, size_t length) {
    Reader r{bytes, length};
    SaveSnapshot s;
    TOV_TRY(readContexts(r, s));
    uint32_t n = 0;
    if (!r.count(&n, kVariableMinSize)) return Failure{SaveFileError::BadSnapshot};
    TOV_TRY(readVariables(r, n, s.variables));
    TOV_TRY(readSprites(r, s));
    TOV_TRY(readImages(r, s));
    TOV_TRY(readTriggers(r, s));
    // The tail is three names and a word, 196 bytes, and testing it whole is why the last u32
    // result can be ignored. More bytes than that are accepted, since the padding follows the
    // tail.
    if (r.left() < kSaveTailSize) return Failure{SaveFileError::BadSnapshot};
    TOV_TRY(readName(r, &s.windowSpriteName, true));
    TOV_TRY(readName(r, &s.cursorSpriteName, true));
    TOV_TRY(readName(r, &s.musicName, false));
    // An empty music name is allowed, and it needs this exception because IsContainedPath refuses
    // empty names.
    if (!s.musicName.empty() && !IsContainedPath(s.musicName))
        return Failure{SaveFileError::UnsafePath};
    r.u32(&s.musicParam);
    return s;
}

// Bytes 8 to 11 of the header have no field in ThumbnailShape. WriteThumbnailShape clears them, so
// reading a shape and writing it back does not preserve them.
ThumbnailShape ReadThumbnailShape(const InfoItem& item) {
    const uint8_t* h = item.pictureHeader.data();
    ThumbnailShape shape;
    shape.bitsPerPixel = getU16(h);
    shape.width = getU16(h + 2);
    shape.height = getU16(h + 4);
    shape.paletteCount = static_cast<int16_t>(getU16(h + 6));
    shape.stride = getU32(h + 12);
    for (int i = 0; i < 4; ++i) shape.bounds[i] = getI32(h + 16 + 4 * i);
    shape.colourKey = getU32(h + 32);
    return shape;
}

void WriteThumbnailShape(const ThumbnailShape& shape, InfoItem& item) {
    uint8_t* h = item.pictureHeader.data();
    item.pictureHeader.fill(0);
    putU16(h, shape.bitsPerPixel);
    putU16(h + 2, shape.width);
    putU16(h + 4, shape.height);
    putU16(h + 6, static_cast<uint16_t>(shape.paletteCount));
    putU32(h + 12, shape.stride);
    for (int i = 0; i < 4; ++i) putI32(h + 16 + 4 * i, shape.bounds[i]);
    putU32(h + 32, shape.colourKey);
}

void AppendInfoItem(const InfoItem& item, std::vector<uint8_t>& info) {
    // The stored length counts the text or the thumbnail's rows. It leaves out the thumbnail's
    // fixed 48 bytes of header and masks, which DecodeInfo adds itself. Other types store 0 and
    // keep their value in the payload.
    uint32_t length = 0;
    uint64_t payload = item.payload;
    if (item.type == kInfoText) {
        length = static_cast<uint32_t>(item.text.size());
        payload = 0;
    } else if (item.type == kInfoThumbnail) {
        length = static_cast<uint32_t>(item.rows.size());
        payload = 0;
    }
    // The place is kept as an offset because growing the vector may move its storage, which would
    // leave an earlier pointer dangling.
    const size_t at = info.size();
    info.resize(at + kInfoHeaderSize);
    putU32(info.data() + at, length);
    putU32(info.data() + at + 4, item.type);
    putU64(info.data() + at + 8, payload);
    if (item.type == kInfoText) {
        info.insert(info.end(), item.text.begin(), item.text.end());
    } else if (item.type == kInfoThumbnail) {
        info.insert(info.end(), item.pictureHeader.begin(), item.pictureHeader.end());
        info.insert(info.end(), item.masks.begin(), item.masks.end());
        info.insert(info.end(), item.rows.begin(), item.rows.end());
    }
}

Result<std::vector<InfoItem>, SaveFileError> DecodeInfo(const uint8_t* bytes, size_t length) {
    std::vector<InfoItem> items;
    size_t at = 0;
    while (at < length) {
        // Bounds are tested as bytes left, length - at, and not as at plus a size, so a huge
        // stored size cannot overflow the sum and slip through.
        if (length - at < kInfoHeaderSize) return Failure{SaveFileError::BadInfo};
        InfoItem item;
        const uint32_t size = getU32(bytes + at);
        item.type = getU32(bytes + at + 4);
        item.payload = getU64(bytes + at + 8);
        at += kInfoHeaderSize;
        if (item.type == kInfoText) {
            if (size > length - at) return Failure{SaveFileError::BadInfo};
            item.text.assign(reinterpret_cast<const char*>(bytes + at), size);
            at += size;
        } else if (item.type == kInfoThumbnail) {
            const size_t fixed = kThumbnailHeaderSize + kThumbnailMaskSize;
            // The first test keeps the subtraction in the second from wrapping when fewer than 48
            // bytes are left.
            if (length - at < fixed || size > length - at - fixed)
                return Failure{SaveFileError::BadInfo};
            std::memcpy(item.pictureHeader.data(), bytes + at, kThumbnailHeaderSize);
            std::memcpy(item.masks.data(), bytes + at + kThumbnailHeaderSize, kThumbnailMaskSize);
            const ThumbnailShape shape = ReadThumbnailShape(item);
            // The rows must be exactly what the header says, or an upload would read past them.
            const uint64_t stride = uint64_t{shape.bitsPerPixel} * shape.width / 8;
            // For 16 bits and a width of 100 the stride must be 200, and with a height of 75 the
            // size must be 15000. The product is formed in 64 bits, since in 32 bits it could wrap
            // round to a small size that matches.
            if (shape.stride != stride || uint64_t{shape.stride} * shape.height != size)
                return Failure{SaveFileError::BadInfo};
            at += fixed;
            item.rows.assign(bytes + at, bytes + at + size);
            at += size;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The file is laid out as file key, scramble key, info size, info, snapshot size, snapshot. The
// snapshot is taken by value because it is scrambled in place, so a caller that passes a copy
// keeps its plain bytes. Its length should come from EncodeSnapshot, whose padding suits
// SaveKey().
std::vector<uint8_t> EncodeSaveFile(const std::array<uint8_t, kSaveFileKeySize>& fileKey,
                                    std::string_view info, std::vector<uint8_t> snapshot) {
    std::vector<uint8_t> file(kSaveHeaderSize, 0);
    std::memcpy(file.data(), fileKey.data(), kSaveFileKeySize);
    const ScrambleKey key = SaveKey();
    key.serialise(file.data() + kSaveFileKeySize);
    putU32(file.data() + kSaveFileKeySize + kScrambleKeySize, static_cast<uint32_t>(info.size()));
    file.insert(file.end(), info.begin(), info.end());
    appendU32(file, static_cast<uint32_t>(snapshot.size()));
    Scramble(key, snapshot.data(), snapshot.size());
    file.insert(file.end(), snapshot.begin(), snapshot.end());
    return file;
}

namespace {

// Offsets count from the start of the file. The snapshot fields stay 0 when layoutOf is asked for
// the info alone.
struct SaveLayout {
    size_t infoAt = 0, infoSize = 0, snapshotAt = 0, snapshotSize = 0;
};

Result<SaveLayout, SaveFileError> layoutOf(const uint8_t* bytes, size_t length, bool withSnapshot) {
    if (length < kSaveHeaderSize) return Failure{SaveFileError::Short};
    SaveLayout l;
    l.infoAt = kSaveHeaderSize;
    // The info size is the last word of the 60-byte header, at offset 56. With an info size of
    // 100, the info covers 60 to 159, the snapshot size is at 160 and the snapshot starts at 164.
    l.infoSize = getU32(bytes + kSaveHeaderSize - 4);
    if (l.infoSize > length - l.infoAt) return Failure{SaveFileError::Short};
    if (!withSnapshot) return l;
    const size_t sizeAt = l.infoAt + l.infoSize;
    // Each subtraction in this function follows a test that keeps it from wrapping, so the order
    // of the tests matters. Bytes behind the snapshot are not an error.
    if (length - sizeAt < 4) return Failure{SaveFileError::Short};
    l.snapshotAt = sizeAt + 4;
    l.snapshotSize = getU32(bytes + sizeAt);
    if (l.snapshotSize > length - l.snapshotAt) return Failure{SaveFileError::Short};
    return l;
}

}  // namespace

Result<SaveFileParts, SaveFileError> DecodeSaveFile(
    const uint8_t* bytes, size_t length, const std::array<uint8_t, kSaveFileKeySize>& fileKey,
    bool infoOnly) {
    if (length < kSaveFileKeySize) return Failure{SaveFileError::Short};
    // The key is compared before the rest of the layout is tested, so a 20-byte file gives
    // OtherGame when its key differs and Short when it matches.
    if (std::memcmp(bytes, fileKey.data(), kSaveFileKeySize) != 0)
        return Failure{SaveFileError::OtherGame};
    auto layout = layoutOf(bytes, length, !infoOnly);
    if (!layout.ok()) return Failure{layout.error()};
    SaveFileParts parts;
    parts.info.assign(bytes + layout->infoAt, bytes + layout->infoAt + layout->infoSize);
    // Returning here leaves the snapshot empty and skips the unscrambling, so the info can be
    // listed even from a file whose snapshot is cut short.
    if (infoOnly) return parts;
    parts.snapshot.assign(bytes + layout->snapshotAt,
                          bytes + layout->snapshotAt + layout->snapshotSize);
    const ScrambleKey key = ScrambleKey::deserialise(bytes + kSaveFileKeySize);
    if (!Unscramble(key, parts.snapshot.data(), parts.snapshot.size()))
        return Failure{SaveFileError::BadSnapshot};
    return parts;
}

// The file key is not compared here, so a caller that cares which game the file belongs to must
// check that itself.
Result<std::vector<uint8_t>, SaveFileError> ReplaceSaveInfo(const uint8_t* bytes, size_t length,
                                                            std::string_view info) {
    auto layout = layoutOf(bytes, length, true);
    if (!layout.ok()) return Failure{layout.error()};
    // The first 56 bytes hold both keys and are copied unchanged. The snapshot is carried over
    // still scrambled, so it can be read later only with the scramble key it was stored under.
    std::vector<uint8_t> file(bytes, bytes + kSaveHeaderSize - 4);
    appendU32(file, static_cast<uint32_t>(info.size()));
    file.insert(file.end(), info.begin(), info.end());
    appendU32(file, static_cast<uint32_t>(layout->snapshotSize));
    file.insert(file.end(), bytes + layout->snapshotAt,
                bytes + layout->snapshotAt + layout->snapshotSize);
    return file;
}

Result<void, SaveFileError> CheckSnapshotContexts(const SaveSnapshot& snapshot,
                                                  const SnapshotScripts& scripts) {
    if (snapshot.contexts.empty()) return Failure{SaveFileError::BadContext};
    for (const SnapshotContext& c : snapshot.contexts) {
        uint32_t length = 0;
        // The position must lie before the end of the text: for a length of 10, 9 passes and 10 is
        // refused, and an empty text accepts none. Scene and command names are not checked here.
        if (!scripts.textLength(c.ownerName, &length) || c.position >= length)
            return Failure{SaveFileError::BadContext};
    }
    return {};
}

bool IsContainedPath(std::string_view name) {
    // An empty name counts as not contained, so callers for which empty means no file must test
    // for that first.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t partStart = 0;
    // Tells whether the part from partStart up to end is exactly two dots. A name such as a..b
    // therefore passes, while a/../b is refused.
    auto dotDot = [&](size_t end) {
        return end - partStart == 2 && name.substr(partStart, 2) == "..";
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<uint8_t>(name[i]);
        // A lead byte at the very end has no trail byte to skip and is handled as an ordinary
        // character, which keeps the index within the name.
        if (isLeadByte(c) && i + 1 < name.size()) {
            ++i;  // a trail byte may be '\\' and is no separator
            continue;
        }
        if (c == ':') return false;
        if (c == '/' || c == '\\') {
            if (dotDot(i)) return false;
            partStart = i + 1;
        }
    }
    // The last part has no separator behind it, so the loop never tests it. Without this check a
    // name like a/.. would pass.
    return !dotDot(name.size());
}

}  // namespace tov
