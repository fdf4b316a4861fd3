// Tests of the save file's form: the header and its keys, the snapshot's layout, the info items,
// and damaged or hostile files.
#include "data/save_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "base/byte_order.h"

namespace tov {
namespace {

const std::array<uint8_t, kSaveFileKeySize> kGameKey = {'T', 'O', 'V', 'G', 'A', 'M', 'E', '0',
                                                        '1', 0,   0,   0,   0,   0,   0,   7};

// Sets the word and the text alike; the type tells which one counts. In this file types 2 and 4
// carry their value in the word and type 16 in the text. The text is a std::string so that it can
// hold zero bytes.
StoredVariable variable(const char* name, uint32_t type, uint32_t word, std::string text = {}) {
    StoredVariable v;
    v.name = name;
    v.type = type;
    v.word = word;
    v.text = std::move(text);
    return v;
}

// A state with a bit of everything: a macro context with locals inside a script, a text sprite,
// motions, pictures from files and fills, triggers, music.
SaveSnapshot fullSnapshot() {
    // Other tests lean on these exact values: positions 12 and 345 against script lengths, the 17
    // byte text, the image order, and the single trigger with its two action names. Change one and
    // the offsets and limits used further down must follow.
    SaveSnapshot s;
    SnapshotContext macro;
    macro.ownerName = "menu_macro";
    macro.sceneName = "";
    macro.position = 12;
    macro.hasLocals = true;
    macro.locals = {variable("choice", 2, 3), variable("label", 16, 0, "yes")};
    SnapshotContext script;
    script.ownerName = "start.txt";
    script.savedCommandName = "SaveMenu";
    script.savedStep = 2;
    script.sceneName = "\x8f\x98\x8f\xcd 2";  // a Shift-JIS label with a blank
    script.position = 345;
    s.contexts = {macro, script};
    // 0xFFFFFFFE is -2 as a signed number and 0x3F000000 holds the bits of 0.5f. The name's text
    // has a zero in the middle, so its explicit length of 3 is needed to keep the last letter.
    s.variables = {variable("count", 2, 0xFFFFFFFE), variable("ratio", 4, 0x3F000000),
                   variable("name", 16, 0, std::string("a\0b", 3))};
    SnapshotSprite window;
    window.name = "msg";
    // Every state word gets its own value, so two swapped or shifted words would show. Word 1 is
    // then overwritten with the flag that marks a text window.
    for (uint32_t i = 0; i < kSpriteStateWords; ++i) window.state[i] = 100 + i;
    window.state[1] = kSavedSpriteTextWindow | 0x1;
    // 10 letters, a zero and 6 letters make 17 bytes. The reveal position of 14 lies past the
    // zero, so a reader that stops at the zero would find it out of range.
    window.text = std::string("first line\0second", 17);
    window.textShown = 14;
    std::array<uint8_t, kSavedMotionSize> motion{};
    for (size_t i = 0; i < motion.size(); ++i) motion[i] = static_cast<uint8_t>(i * 7);
    window.motions = {motion, motion};
    // The second sprite keeps its defaults, so a sprite with neither text nor motions is covered
    // beside the full one.
    SnapshotSprite plain;
    plain.name = "bg";
    s.sprites = {window, plain};
    SnapshotImage fromFile;
    fromFile.name = "room";
    fromFile.filled = false;
    fromFile.sourceFile = "cg\\room.bmp";
    fromFile.maskFile = "mask.bmp";
    SnapshotImage fill;
    fill.name = "black";
    fill.fillColour = 0x00FF8000;
    // The picture called "room" must stay first, because offsetOfImages finds the image count by
    // that name.
    s.images = {fromFile, fill};
    SnapshotTrigger trigger;
    trigger.record[0] = 'K';
    trigger.record[63] = 0x20;  // a key trigger's key code where the zero would be
    trigger.record[131] = 1;
    trigger.actionNames = {"open", "close"};
    s.triggers = {trigger};
    s.windowSpriteName = "msg";
    s.cursorSpriteName = "cursor";
    s.musicName = "bgm01.ogg";
    s.musicParam = 0x10001;
    return s;
}

void expectSame(const SaveSnapshot& a, const SaveSnapshot& b) {
    // Re-encoding compares every field, byte for byte.
    EXPECT_EQ(EncodeSnapshot(a), EncodeSnapshot(b));
    // The indexed checks below need two contexts and one sprite in each snapshot. Equal sizes
    // alone do not prove that, so pass only snapshots shaped like fullSnapshot().
    ASSERT_EQ(a.contexts.size(), b.contexts.size());
    EXPECT_EQ(a.contexts[1].sceneName, b.contexts[1].sceneName);
    EXPECT_EQ(a.sprites[0].text, b.sprites[0].text);
}

TEST(SaveFileTest, FileRoundTripKeepsEveryPart) {
    const SaveSnapshot snapshot = fullSnapshot();
    const std::vector<uint8_t> plain = EncodeSnapshot(snapshot);
    EXPECT_EQ(plain.size() % 4, 0u);
    // 101 is prime, so a length that is not a multiple of it shares no factor with it.
    EXPECT_NE(plain.size() % 101, 0u) << "the byte stride must stay reversible";
    std::vector<uint8_t> info;
    InfoItem when;
    when.type = kInfoText;
    when.text = "26/12/19 00:30";
    AppendInfoItem(when, info);
    const std::vector<uint8_t> file = EncodeSaveFile(
        kGameKey, std::string_view(reinterpret_cast<const char*>(info.data()), info.size()), plain);

    // The offsets trace the layout: game key at 0, scramble key at 16, info length at 56, info at
    // 60, then the snapshot's length and the snapshot. With the 30 byte info item here, the length
    // stands at 90 and the snapshot at 94.
    EXPECT_EQ(std::memcmp(file.data(), kGameKey.data(), 16), 0);
    EXPECT_EQ(ScrambleKey::deserialise(file.data() + 16), SaveKey());
    EXPECT_EQ(getU32(file.data() + 56), info.size());
    EXPECT_EQ(getU32(file.data() + 60 + info.size()), plain.size());
    EXPECT_NE(std::memcmp(file.data() + 64 + info.size(), plain.data(), plain.size()), 0)
        << "the snapshot is stored scrambled";
    EXPECT_EQ(file.size(), 64 + info.size() + plain.size());

    auto parts = DecodeSaveFile(file.data(), file.size(), kGameKey);
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts->info, info);
    // The decoded snapshot still has its padding, so it equals the encoder's output in full and
    // not just up to the last field.
    EXPECT_EQ(parts->snapshot, plain);
    auto read = DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size());
    ASSERT_TRUE(read.ok()) << saveFileErrorText(read.error());
    expectSame(*read, snapshot);
    EXPECT_TRUE(read->contexts[0].hasLocals);
    EXPECT_FALSE(read->contexts[1].hasLocals);
    EXPECT_EQ(read->images[1].fillColour, 0x00FF8000u);
    EXPECT_EQ(read->triggers[0].record[63], 0x20);
}

TEST(SaveFileTest, ReadersUseTheKeyInTheFileAndRefuseOtherGames) {
    const std::vector<uint8_t> plain = EncodeSnapshot(fullSnapshot());
    // Another writer's key: other words and strides.
    ScrambleKey other;
    // Operations and parameters pair up by index, so the byte stride in the third slot takes the 7
    // in the third parameter.
    other.op = {kScrambleChainXor, kScrambleXor, kScrambleByteStride, 0, 0, 0, 0, 0};
    other.param = {0x1234ABCD, 0x0F0F0F0F, 7, 0, 0, 0, 0, 0};
    // A stride of 7 can be undone only if the length is not a multiple of 7. At most one zero is
    // added, and it must come before the scrambling so that it is part of what gets undone.
    std::vector<uint8_t> snapshot = plain;
    while (snapshot.size() % 7 == 0) snapshot.push_back(0);
    // The zero fill also leaves the info length at 56 as 0, which puts the snapshot's length
    // straight after it at 60.
    std::vector<uint8_t> file(60, 0);
    std::memcpy(file.data(), kGameKey.data(), 16);
    other.serialise(file.data() + 16);
    file.resize(64);
    // The length is taken after the padding. Scrambling works in place, so it still holds
    // afterwards.
    putU32(file.data() + 60, static_cast<uint32_t>(snapshot.size()));
    Scramble(other, snapshot.data(), snapshot.size());
    file.insert(file.end(), snapshot.begin(), snapshot.end());

    auto parts = DecodeSaveFile(file.data(), file.size(), kGameKey);
    ASSERT_TRUE(parts.ok());
    auto read = DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size());
    ASSERT_TRUE(read.ok());
    expectSame(*read, fullSnapshot());

    std::array<uint8_t, kSaveFileKeySize> otherGame = kGameKey;
    // Only the last byte differs, behind a run of zeros. A comparison that stopped at the first
    // zero would take the two keys for equal.
    otherGame[15] ^= 1;
    auto refused = DecodeSaveFile(file.data(), file.size(), otherGame);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), SaveFileError::OtherGame);
    EXPECT_NE(std::string(saveFileErrorText(refused.error())).find("another game"),
              std::string::npos);
}

TEST(SaveFileTest, EveryCutOfTheFileOrSnapshotIsRefused) {
    const std::vector<uint8_t> plain = EncodeSnapshot(fullSnapshot());
    const std::vector<uint8_t> file = EncodeSaveFile(kGameKey, {}, plain);
    // Starts at 0, so an empty file and cuts inside either key, the lengths and the scrambled
    // bytes are all tried.
    for (size_t n = 0; n < file.size(); ++n)
        EXPECT_FALSE(DecodeSaveFile(file.data(), n, kGameKey).ok()) << n;
    // The padding is never read: the snapshot stands without it, and not a byte less.
    size_t first = 0;
    while (first <= plain.size() && !DecodeSnapshot(plain.data(), first).ok()) ++first;
    // This also catches a search that found no length that decodes, since the loop then ends with
    // first beyond the full size.
    ASSERT_LT(first, plain.size());
    EXPECT_LE(plain.size() - first, 4u + 4u * 8) << "only padding after the tail";
    // Each longer prefix must decode as well: the amount of padding behind the tail makes no
    // difference.
    for (size_t n = first; n <= plain.size(); ++n)
        EXPECT_TRUE(DecodeSnapshot(plain.data(), n).ok()) << n;
}

// The image count's offset in a plain snapshot whose first image is "room".
size_t offsetOfImages(const std::vector<uint8_t>& plain) {
    // The explicit length of 5 makes the closing zero part of the search. That keeps "cg\room.bmp"
    // from matching, as a dot follows the word there. The count is the four bytes just before the
    // name.
    const std::string_view bytes(reinterpret_cast<const char*>(plain.data()), plain.size());
    return bytes.find(std::string_view("room\0", 5)) - 4;
}

TEST(SaveFileTest, DamagedAndHostileSnapshots) {
    // A case damages the snapshot in one of two ways: through the state, before encoding, or
    // through words and bytes patched into the encoded result. Patches keep the size, so each
    // offset stays good for the others.
    struct Case {
        const char* what;
        SaveSnapshot state;
        std::map<size_t, uint32_t> words;  // u32 written at an offset of the plain bytes
        std::map<size_t, uint8_t> bytes;
        SaveFileError error;
    };
    const SaveSnapshot good = fullSnapshot();
    // Each change is made to a fresh copy, so a case holds just its own fault.
    auto with = [&](auto change) {
        SaveSnapshot s = good;
        change(s);
        return s;
    };
    // One context, no locals: the variable count is at 133, the first variable's name at 137.
    SaveSnapshot simple;
    simple.contexts.resize(1);
    simple.contexts[0].ownerName = "start.txt";
    simple.variables = {variable("x", 2, 1)};
    // Fills the whole name field with letters, leaving no zero to end it.
    auto unnamed = [](size_t at) {
        std::map<size_t, uint8_t> m;
        for (size_t i = 0; i < kSaveNameSize; ++i) m[at + i] = 'a';
        return m;
    };
    // The text case turns the variable into type 16 at 137 + 64 = 201, so the word at 205 is read
    // as a length. The reveal position of 18 is one past the 17 byte text. The path cases rely on
    // the encoder writing names as they are; it is the decoder that has to refuse them.
    // "cg/../../x.ogg" goes down one directory and up two.
    std::vector<Case> cases = {
        {"a variable count beyond the file",
         simple,
         {{133, 0xFFFFFFFF}},
         {},
         SaveFileError::BadSnapshot},
        {"a variable count one too many", simple, {{133, 2}}, {}, SaveFileError::BadSnapshot},
        {"a script name without its zero", simple, {}, unnamed(0), SaveFileError::BadName},
        {"a variable name without its zero", simple, {}, unnamed(137), SaveFileError::BadName},
        {"a text length beyond the file",
         simple,
         {{137 + 64, 16}, {137 + 68, 0x7FFFFFFF}},
         {},
         SaveFileError::BadSnapshot},
        {"a name that is no name",
         with([](SaveSnapshot& s) { s.variables[0].name = "a b"; }),
         {},
         {},
         SaveFileError::BadName},
        {"a reveal position past the text",
         with([](SaveSnapshot& s) { s.sprites[0].textShown = 18; }),
         {},
         {},
         SaveFileError::BadSnapshot},
        {"a picture above the game directory",
         with([](SaveSnapshot& s) { s.images[0].sourceFile = "..\\..\\secret.bmp"; }),
         {},
         {},
         SaveFileError::UnsafePath},
        {"an absolute picture path",
         with([](SaveSnapshot& s) { s.images[0].sourceFile = "/etc/passwd"; }),
         {},
         {},
         SaveFileError::UnsafePath},
        {"a drive in a mask path",
         with([](SaveSnapshot& s) { s.images[0].maskFile = "C:\\mask.bmp"; }),
         {},
         {},
         SaveFileError::UnsafePath},
        {"a script above the game directory",
         with([](SaveSnapshot& s) { s.contexts[1].ownerName = "../other/start.txt"; }),
         {},
         {},
         SaveFileError::UnsafePath},
        {"a music path above the game",
         with([](SaveSnapshot& s) { s.musicName = "cg/../../x.ogg"; }),
         {},
         {},
         SaveFileError::UnsafePath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> plain = EncodeSnapshot(c.state);
        for (const auto& [at, word] : c.words) putU32(plain.data() + at, word);
        for (const auto& [at, byte] : c.bytes) plain[at] = byte;
        auto read = DecodeSnapshot(plain.data(), plain.size());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.error) << saveFileErrorText(read.error());
    }

    // Counts in the sprites, motions and triggers that do not fit.
    std::vector<uint8_t> plain = EncodeSnapshot(good);
    const size_t imagesAt = offsetOfImages(plain);
    std::vector<uint8_t> hostile = plain;
    putU32(hostile.data() + imagesAt, 0x01000000);
    EXPECT_FALSE(DecodeSnapshot(hostile.data(), hostile.size()).ok()) << "image count";
    // Skips the image count and two images of three name fields each.
    const size_t triggersAt = imagesAt + 4 + 2 * 3 * kSaveNameSize;
    // Proves the computed offset: the fixture has one trigger. If the layout moves, the test stops
    // here instead of patching some unrelated byte.
    ASSERT_EQ(plain[triggersAt], 1);
    hostile = plain;
    // Behind the one-byte trigger count and the trigger's record stands the number of action
    // names; 200 replaces the real 2.
    hostile[triggersAt + 1 + kSavedRestoreSize] = 200;
    EXPECT_FALSE(DecodeSnapshot(hostile.data(), hostile.size()).ok()) << "200 action names";
}

TEST(SaveFileTest, TriggersWithTooManyStepsAreLeftOut) {
    SaveSnapshot s = fullSnapshot();
    // The copy is made before the first trigger gets its 128 names, so the second keeps two. With
    // the oversized one in front, the reader finds the right trigger only if the stored count and
    // the bytes both leave the first out.
    s.triggers.push_back(s.triggers[0]);
    s.triggers[0].actionNames.assign(128, "step");
    size_t dropped = 0;
    const std::vector<uint8_t> plain = EncodeSnapshot(s, &dropped);
    EXPECT_EQ(dropped, 1u);
    auto read = DecodeSnapshot(plain.data(), plain.size());
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->triggers.size(), 1u);
    EXPECT_EQ(read->triggers[0].actionNames.size(), 2u);
}

TEST(SaveFileTest, ContextsMustNameAPlaceInTheScripts) {
    // Stands in for the loaded scripts: it gives the text length of the two owners in
    // fullSnapshot() and returns false for any other name.
    struct Scripts : SnapshotScripts {
        bool textLength(std::string_view owner, uint32_t* length) const override {
            if (owner == "start.txt")
                *length = 400;
            else if (owner == "menu_macro")
                *length = 13;
            else
                return false;
            return true;
        }
    } scripts;
    SaveSnapshot s = fullSnapshot();
    EXPECT_TRUE(CheckSnapshotContexts(s, scripts).ok());
    // A position must be below the length. The fixture's 12 passes in a macro of 13, and 13 itself
    // is refused.
    s.contexts[0].position = 13;
    EXPECT_FALSE(CheckSnapshotContexts(s, scripts).ok()) << "at the end of the macro";
    s = fullSnapshot();
    // As a signed number this is -1, which a signed comparison with 400 would let through.
    s.contexts[1].position = 0xFFFFFFFF;
    EXPECT_FALSE(CheckSnapshotContexts(s, scripts).ok()) << "far outside the script";
    s = fullSnapshot();
    s.contexts[1].ownerName = "gone.txt";
    auto r = CheckSnapshotContexts(s, scripts);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), SaveFileError::BadContext);
    // A snapshot with no context at all has no place to resume from and is refused too.
    EXPECT_FALSE(CheckSnapshotContexts(SaveSnapshot{}, scripts).ok());
}

TEST(SaveFileTest, ContainedPaths) {
    // Dots count only when they are a whole path part, so "..a.bmp" and "a.." are ordinary names.
    for (const char* name : {"a.bmp", "cg\\a.bmp", "cg/sub/a.bmp", "..a.bmp", "a..\\b.bmp",
                             "\x95\x5c.bmp" /* a trail byte that reads as a backslash */})
        EXPECT_TRUE(IsContainedPath(name)) << name;
    // "cg/.." is refused although it leads no higher than the game directory itself. "C:a.bmp" has
    // no slash, yet its drive takes it elsewhere.
    for (const char* name : {"", "..", "../a.bmp", "cg\\..\\..\\a.bmp", "cg/..", "/a.bmp",
                             "\\\\server\\a.bmp", "C:a.bmp"})
        EXPECT_FALSE(IsContainedPath(name)) << name;
}

// Builds a consistent item: the stride is exactly three bytes a pixel and the rows fill stride
// times height. The sizes used here give 45 and 192 bytes, so no row byte value repeats.
InfoItem thumbnail(uint16_t width, uint16_t height) {
    InfoItem item;
    item.type = kInfoThumbnail;
    ThumbnailShape shape;
    shape.bitsPerPixel = 24;
    shape.width = width;
    shape.height = height;
    shape.stride = 3u * width;
    shape.bounds = {0, 0, 640, 480};
    shape.colourKey = 0xFF00;
    WriteThumbnailShape(shape, item);
    item.masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    item.rows.resize(size_t{shape.stride} * height);
    for (size_t i = 0; i < item.rows.size(); ++i) item.rows[i] = static_cast<uint8_t>(i);
    return item;
}

TEST(SaveFileTest, InfoItemsRoundTripAndDamagedInfo) {
    std::vector<uint8_t> info;
    InfoItem text;
    text.type = kInfoText;
    text.text = "2026\x94\x4e";
    InfoItem number;
    number.type = 2;
    number.payload = 0x1122334455667788ull;
    AppendInfoItem(text, info);
    AppendInfoItem(thumbnail(5, 3), info);  // a stride of 15: not rounded up
    AppendInfoItem(number, info);
    // The text has 6 bytes, so the items take 22, 109 and 16 bytes, 147 in all. The number has no
    // body, as its payload lies in the 16 byte header.
    EXPECT_EQ(info.size(), 16 + text.text.size() + 16 + 48 + 45 + 16);
    EXPECT_EQ(getU32(info.data() + 16 + text.text.size()), 45u) << "length is the rows' size";

    auto items = DecodeInfo(info.data(), info.size());
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].text, text.text);
    EXPECT_EQ((*items)[1].rows, thumbnail(5, 3).rows);
    EXPECT_EQ(ReadThumbnailShape((*items)[1]).bounds[2], 640);
    EXPECT_EQ((*items)[2].payload, number.payload);

    struct Case {
        const char* what;
        size_t at;
        uint32_t word;
    };
    const size_t thumbAt = 16 + text.text.size();
    // Each item opens with its length, so offsets 0 and 22 hit the lengths of the text and the
    // rows. The shape starts 16 bytes into the thumbnail: a stride of 16 would need 48 bytes of
    // rows and a height of 4 would need 60, where 45 are stored.
    for (const Case& c : {Case{"a text longer than the info", 0, 0x10000},
                          Case{"rows longer than the info", thumbAt, 0x7FFFFFF0},
                          Case{"rows that disagree with the stride", thumbAt + 16 + 12, 16},
                          Case{"rows that disagree with the height", thumbAt + 16 + 4, 4}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = info;
        // The height is a 16 bit field. Writing a full word would change the bytes behind it as
        // well, and the refusal might then have another cause.
        if (c.at == thumbAt + 16 + 4)
            putU16(bad.data() + c.at, static_cast<uint16_t>(c.word));
        else
            putU32(bad.data() + c.at, c.word);
        auto r = DecodeInfo(bad.data(), bad.size());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), SaveFileError::BadInfo);
    }
    EXPECT_FALSE(DecodeInfo(info.data(), info.size() - 1).ok()) << "a cut item";
    EXPECT_TRUE(DecodeInfo(info.data(), 0).ok()) << "no items";
}

TEST(SaveFileTest, ReplacingTheInfoKeepsTheSnapshot) {
    std::vector<uint8_t> longInfo;
    AppendInfoItem(thumbnail(8, 8), longInfo);
    std::vector<uint8_t> shortInfo;
    InfoItem text;
    text.type = kInfoText;
    text.text = "new";
    AppendInfoItem(text, shortInfo);
    // The views borrow the vectors' bytes, so the vectors must outlive the calls that use them.
    auto view = [](const std::vector<uint8_t>& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
    };
    const std::vector<uint8_t> plain = EncodeSnapshot(fullSnapshot());
    const std::vector<uint8_t> file = EncodeSaveFile(kGameKey, view(longInfo), plain);
    auto replaced = ReplaceSaveInfo(file.data(), file.size(), view(shortInfo));
    ASSERT_TRUE(replaced.ok());
    // The info shrinks from 256 to 19 bytes, so the snapshot has to move forward by 237.
    EXPECT_EQ(replaced->size(), file.size() - longInfo.size() + shortInfo.size());
    auto parts = DecodeSaveFile(replaced->data(), replaced->size(), kGameKey);
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts->info, shortInfo);
    // The snapshot still unscrambles, so the key in the header must remain the one it was written
    // with.
    EXPECT_EQ(parts->snapshot, plain);

    // The info alone reads even when the snapshot behind it is cut.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + 60 + longInfo.size() + 10);
    // The cut leaves the snapshot's length and 6 of its bytes. The last argument asks for the info
    // alone; without it the missing bytes are an error, and so they are for a replacement, which
    // has to carry the snapshot over.
    EXPECT_TRUE(DecodeSaveFile(cut.data(), cut.size(), kGameKey, true).ok());
    EXPECT_FALSE(DecodeSaveFile(cut.data(), cut.size(), kGameKey).ok());
    EXPECT_FALSE(ReplaceSaveInfo(cut.data(), cut.size(), view(shortInfo)).ok());
}

TEST(SaveFileTest, SlotNamesAndAnEmptySnapshot) {
    EXPECT_EQ(SaveFileName(7), "Save007.dat");
    EXPECT_EQ(SaveFileName(123), "Save123.dat");
    // A save before any state was taken has an empty snapshot, which no load accepts.
    const std::vector<uint8_t> file = EncodeSaveFile(kGameKey, {}, {});
    auto parts = DecodeSaveFile(file.data(), file.size(), kGameKey);
    ASSERT_TRUE(parts.ok());
    // The file layer accepts a length of zero, and the refusal comes from the snapshot decoder.
    EXPECT_TRUE(parts->snapshot.empty());
    EXPECT_FALSE(DecodeSnapshot(parts->snapshot.data(), 0).ok());
}

}  // namespace
}  // namespace tov
