// Tests of the data index: scanning, duplicate order, look-ups, loads, streams, checks, storage.
#include "data/data_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "base/allocation.h"
#include "base/host.h"
#include "config/text_scan.h"
#include "platform/platform.h"
#include "support/data_archive.h"

namespace tov {

// GoogleTest finds this by looking in the namespace of LoadFailure, so it must stay in tov and
// outside the unnamed namespace below. A failed comparison then prints the two error texts instead
// of raw bytes.
void PrintTo(const LoadFailure& f, std::ostream* os) {
    *os << "{" << loadErrorText(f.error) << ", " << entryErrorText(f.entry) << "}";
}

namespace {

using test::TempGameDir;
using test::TestArchive;

// Why a load failed; empty when it succeeded.
template <class Loaded>
std::optional<LoadFailure> failureOf(const Result<Loaded, LoadFailure>& r) {
    // An empty optional equals no LoadFailure, so a load that succeeds where a failure is expected
    // fails the comparison instead of reading an error that is not there.
    if (r) return std::nullopt;
    return r.error();
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// The bytes of a load; empty when it failed.
std::string textOf(const LoadResult& d) {
    // A failed load and an empty file both give an empty string, so tests that must tell them
    // apart look at the result itself.
    if (!d) return {};
    return std::string(reinterpret_cast<const char*>(d->data()), d->size());
}

// Each test gets its own temporary game directory, script tables and index as members. The host
// and the file pool are shared by the whole program, so they are put back in order around each
// test.
class DataIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The host is reset first and then given the directory, so that every test starts from
        // default state with its own files.
        resetHost();
        host().baseDirectory = game.path;
    }
    void TearDown() override { filePool().releaseAll(); }

    void writeArchive(const std::string& path, const TestArchive& archive, int64_t time) {
        // The time is set after the write, since writing stamps the file with the current time.
        // The tests rely on exact times to decide which of two archives wins.
        game.write(path, archive.bytes());
        game.touch(path, time);
    }
    LoadResult load(const char* name, uint32_t mask) {
        return index.LoadDataFile(tables, "Data", name, mask);
    }

    TempGameDir game;
    ScriptTables tables;
    DataIndex index;
};

TEST_F(DataIndexTest, NewestArchiveWinsAndEqualTimesKeepTheFirstIndexed) {
    TestArchive a, b, c;
    // The last argument of addRaw chooses between LZSS packing (true) and plain storage (false).
    // Both forms are mixed here, so the outcome depends on the archive times and not on how the
    // bytes are kept.
    a.addRaw("shared.png", 0x100, 1, bytesOf("from a"), false);
    a.addRaw("tie.png", 0x100, 1, bytesOf("tie a"), true);
    b.addRaw("SHARED.PNG", 0x100, 1, bytesOf("from b"), true);
    c.addRaw("tie.png", 0x100, 1, bytesOf("tie c"), false);
    c.addRaw("Shared.png", 0x100, 1, bytesOf("from c"), false);
    writeArchive("a.tov", a, 1000);
    writeArchive("Data/b.TOV", b, 3000);  // newest
    // shared.png is in all three archives and b.tov wins with 3000. tie.png is only in a.tov and
    // c.tov, both with 1000, so the one indexed first keeps it.
    writeArchive("Data/c.tov", c, 1000);  // same time as a.tov, indexed later
    ASSERT_EQ(index.BuildDataIndex(tables, "Data"), 1);
    ASSERT_EQ(index.count(), 3u);
    // The archive in the base directory comes before those in Data, which is what makes a.tov the
    // first indexed of the tie.
    EXPECT_STREQ(index.records[0]->fileName, "a.tov");
    EXPECT_STREQ(index.records[1]->directory, "Data");

    EXPECT_EQ(textOf(load("shared.png", 0)), "from b");
    EXPECT_EQ(textOf(load("TIE.png", 0)), "tie a");
    // The hidden entries have kind 0 and the flags of their records say so.
    EXPECT_EQ(index.records[2]->entries[0].kind, 0u);
    // c.tov loses both of its names, tie.png to a.tov and shared.png to b.tov. With no entry left
    // to be found, its record has no kind bits in its flags.
    EXPECT_EQ(index.records[2]->entries[1].kind, 0u);
    EXPECT_EQ(index.records[2]->flags, 0u);
}

TEST_F(DataIndexTest, LookUpsFoldAsciiCaseOnlyAndRespectKindMasks) {
    TestArchive a;
    a.addRaw("voice.wav", 0x10000, 1, bytesOf("w"), false);
    // Double-byte names whose trail bytes differ by the ASCII case distance: \x82\x61 / \x82\x41.
    a.addRaw("\x82\x61.png", 0x100, 1, bytesOf("lower"), false);
    a.addRaw("music.ogg", 0x400000, 1, bytesOf("ogg"), false);
    a.addRaw("theme.ogg", 0x20400000, 1, bytesOf("stream"), false);
    a.addRaw("plain.dat", 0, 0, bytesOf("kind 0"), false);
    writeArchive("a.tov", a, 1000);
    index.BuildDataIndex(tables, "");
    // An archived entry of kind 0 shares no bit with any mask: only a loose file of that name
    // can be found.
    EXPECT_EQ(index.FindFileEntry("plain.dat", 0), nullptr);

    // A mask selects by shared bits: 0x10000 & 0xFF0000 is not zero, so the wave is found, while
    // 0x10000 & 0xFF0 is zero, so the next look-up fails.
    EXPECT_NE(index.FindFileEntry("Voice.WAV", 0xFF0000), nullptr);
    EXPECT_EQ(index.FindFileEntry("voice.wav", 0xFF0), nullptr);
    // The mask 0 accepts any kind other than 0. The extension is folded, but the trail byte of the
    // double-byte character is not, so \x61 and \x41 stay different names.
    EXPECT_NE(index.FindFileEntry("\x82\x61.PNG", 0), nullptr);
    EXPECT_EQ(index.FindFileEntry("\x82\x41.png", 0), nullptr);
    EXPECT_NE(index.FindFileEntry("music.ogg", 0xFF0000), nullptr);
    // Shared bits alone would accept this one, as 0x400000 & 0x20FF0000 is not zero. A mask with
    // 0x20000000 also demands that bit of the entry: theme.ogg has it, music.ogg does not.
    EXPECT_EQ(index.FindFileEntry("music.ogg", 0x20FF0000), nullptr);
    EXPECT_NE(index.FindFileEntry("theme.ogg", 0x20FF0000), nullptr);
}

TEST_F(DataIndexTest, EveryNameLengthIsFoundWhateverTheCaseOfTheQuery) {
    // Names of each length up to the field's 63 bytes, around every 8-byte step of the look-up's
    // hash, stored in one case and asked for in another; each must find its own entry only.
    TestArchive a;
    std::vector<std::string> names;
    for (size_t length = 1; length < kFileNameSize; ++length) {
        std::string name;
        // The letters depend on the position and the length: the name of length 1 is "B", that of
        // length 2 is "CJ". Names of neighbouring lengths thus differ from their first byte on.
        for (size_t i = 0; i < length; ++i) name += static_cast<char>('A' + (i * 7 + length) % 26);
        // The two bytes need room at length / 2 and the place after it; at length 4 they fill
        // positions 2 and 3.
        if (length > 3) {
            name[length / 2] = '\x82';  // a double-byte character, whose bytes are never folded
            name[length / 2 + 1] = '\xA0';
        }
        names.push_back(name);
        a.addRaw(name, 0x100, 1, bytesOf(std::to_string(length)), false);
    }
    writeArchive("a.tov", a, 1000);
    index.BuildDataIndex(tables, "");
    DataIndex restored;
    std::vector<uint8_t> stored;
    SerialiseDataIndex(index, stored);
    ASSERT_EQ(RestoreDataIndex(restored, stored.data(), stored.size(), nullptr), 1);
    // The queries run on the scanned index and on one restored from stored bytes, because the
    // restored one must answer look-ups without having read an archive.
    for (DataIndex* each : {&index, &restored}) {
        for (const std::string& name : names) {
            std::string query = name;
            // The cast to unsigned char keeps the bytes above 0x7F from reaching tolower as
            // negative numbers. In the default locale they come back unchanged, so only the ASCII
            // letters are folded.
            for (char& c : query)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const FileEntry* found = each->FindFileEntry(query.c_str(), 0);
            ASSERT_NE(found, nullptr) << name.size();
            EXPECT_EQ(std::string(found->name), name);
            // One more character must find nothing. For the longest name the query has 64
            // characters, more than the field can hold, and must not be cut down to a match.
            EXPECT_EQ(each->FindFileEntry((query + "x").c_str(), 0), nullptr) << name.size();
        }
    }
}

TEST_F(DataIndexTest, KindsAndLoadTypesFollowTheName) {
    // The last extension does not simply decide: "a.txt.bmp" counts as a script with kind 0x1,
    // while "a.ogg.wav" counts as a wave with 0x10000. A name without a known extension has kind 0
    // and load type 0.
    const struct {
        const char* name;
        uint32_t kind;
        uint32_t loadType;
    } cases[] = {{"a.txt.bmp", 0x1, 3}, {"PIC.BMP", 0x10, 4},     {"x.png", 0x100, 1},
                 {"x.jpg", 0x200, 1},   {"s.wav", 0x10000, 5},    {"m.mp3", 0x200000, 1},
                 {"plain", 0, 0},       {"a.ogg.wav", 0x10000, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfName(c.name), c.kind) << c.name;
        EXPECT_EQ(LoadTypeOfKind(KindOfName(c.name)), c.loadType) << c.name;
    }
    // No name in the table leads to these two kinds, so they are passed in directly.
    EXPECT_EQ(LoadTypeOfKind(0x20000000), 2u);
    EXPECT_EQ(LoadTypeOfKind(0x20000), 5u);
}

TEST_F(DataIndexTest, ArchiveBeatsLooseFileAndBrokenArchivesStayAsEmptySources) {
    TestArchive a;
    a.addRaw("same.png", 0x100, 1, bytesOf("archived"), true);
    writeArchive("a.tov", a, 1000);
    game.write("Data/same.png", "loose");
    // Three sources end up without entries for different reasons: plain text, a proper archive
    // with nothing in it, and an archive whose count is too large. Each still gets its record.
    game.write("b.tov", "not an archive at all");
    TestArchive empty;
    game.write("c.tov", empty.bytes());
    std::vector<uint8_t> huge = a.bytes();
    huge[huge.size() - 1] = 0x7F;  // a count whose directory cannot fit in the file
    game.write("d.tov", huge);

    index.BuildDataIndex(tables, "Data");
    ASSERT_EQ(index.count(), 4u);
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(index.records[i]->entryCount(), 0u) << i;
    // The loose file of the same name in Data is not even looked at, as the count in the next
    // check shows.
    EXPECT_EQ(textOf(load("same.png", 0)), "archived");
    EXPECT_EQ(index.count(), 4u);  // nothing loose was added
    // The load fails because the file does not exist yet. The miss is not remembered: once the
    // file has been written, the same call finds it.
    EXPECT_EQ(textOf(load("other.dat", 0)).size(), 0u);
    game.write("Data/other.dat", "loose other");
    const LoadResult other = load("other.dat", 0);
    EXPECT_EQ(textOf(other), "loose other");
    EXPECT_EQ(index.count(), 5u);
    // The top bit marks a loose file. The extension .dat gives no kind of its own, so the bit
    // stands alone, in the entry and in the flags of the new record.
    EXPECT_EQ(other->entry->kind, 0x80000000u);
    EXPECT_EQ(index.records[4]->flags, 0x80000000u);
}

TEST_F(DataIndexTest, ArchivedBitmapReadsItsHeaderOnceAndWavesGiveTheirRiffFile) {
    TestArchive a;
    // Three 8-bit pixels take 3 bytes, padded to a stride of 4, so three rows need 12 bytes.
    std::vector<uint8_t> rows(4 * 3);  // 8-bit, 3 x 3: stride 4
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
    a.addBitmap("pic.bmp", 8, 3, 3, {0x112233, 0x445566}, rows, true);
    const std::vector<uint8_t> riff = test::waveFile(1, 2, 22050, 16, {1, 2, 3, 4}, true);
    a.addWave("se.wav", 0x10000, riff, true);
    writeArchive("a.tov", a, 1000);
    index.BuildDataIndex(tables, "");

    FileEntry* pic = index.FindFileEntry("pic.bmp", 0xFF0);
    ASSERT_NE(pic, nullptr);
    // Indexing leaves the bitmap's header unread. The first load reads it and changes the type to
    // load::Bitmap, which the check further down sees.
    EXPECT_EQ(pic->loadType, load::BitmapUnread);
    const LoadResult first = load("pic.bmp", 0xFF0);
    ASSERT_TRUE(first);
    // The load gives the pixel rows only; the size, the stride and the palette come through
    // image().
    EXPECT_EQ(std::vector<uint8_t>(first->data(), first->data() + first->size()), rows);
    const ImageInfo* info = first->image();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(pic->loadType, load::Bitmap);
    EXPECT_EQ(info->width, 3);
    EXPECT_EQ(info->stride, 4u);
    EXPECT_EQ(info->paletteCount, 2);
    EXPECT_EQ(info->palette.size(), 12u);  // room for three entries
    EXPECT_EQ(info->blendWord, 0x1234u);

    // Damage the header block on disk: a second load must not read it again.
    std::vector<uint8_t> damaged = a.bytes();
    // Only the first 32 bytes of the entry are spoiled, and the pixel rows behind the header are
    // still good. The second load can succeed only if it uses the description kept in the entry.
    std::memset(damaged.data() + a.entries[0].offset, 0xFF, 32);
    game.write("a.tov", damaged);
    const LoadResult second = load("pic.bmp", 0xFF0);
    ASSERT_TRUE(second);
    // The same address means the same ImageInfo: the second load neither rebuilt nor replaced it.
    EXPECT_EQ(second->image(), info);
    // Palette entries take four bytes with the low byte first, so byte 4 starts the second colour,
    // 0x445566, with 0x66.
    EXPECT_EQ(second->image()->palette[4], 0x66);

    const LoadResult wave = load("se.wav", 0xFF0000);
    ASSERT_TRUE(wave);
    // Unlike a bitmap, a wave is loaded as its whole RIFF file. dataOffset points into those
    // bytes, and the first sample, 1, stands there.
    EXPECT_EQ(std::vector<uint8_t>(wave->data(), wave->data() + wave->size()), riff);
    ASSERT_NE(wave->wave(), nullptr);
    EXPECT_EQ(wave->wave()->channels(), 2);
    EXPECT_EQ(wave->wave()->dataSize, 4u);
    EXPECT_EQ(riff[wave->wave()->dataOffset], 1);
}

TEST_F(DataIndexTest, LooseFilesJoinOnceAndKeepTheirLooseBit) {
    // The first argument is the format tag: 2 is ADPCM and 1 is PCM. By name both files would get
    // kind 0x10000, so the difference has to come from the file's content.
    game.write("SOUND/adpcm.wav", test::waveFile(2, 1, 11025, 4, {9, 9, 9}));
    const std::vector<uint8_t> pcm = test::waveFile(1, 1, 11025, 8, {5, 6});
    game.write("SOUND/pcm.WAV", pcm);
    // The first round adds the records and the second finds them there; both must give the same
    // kinds, offsets and sizes.
    for (int round = 0; round < 2; ++round) {
        const LoadResult a = load("adpcm.wav", 0xFF0000);
        ASSERT_TRUE(a) << round;
        // The kind is the loose bit 0x80000000 together with 0x20000 for ADPCM.
        EXPECT_EQ(a->entry->kind, 0x80020000u);
        const LoadResult p = load("PCM.wav", 0xFF0000);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::vector<uint8_t>(p->data(), p->data() + p->size()), pcm);
        EXPECT_EQ(p->entry->kind, 0x80010000u);
        // The load returns the whole file, but the entry describes the samples only: it starts
        // behind the header and has size 2, for the bytes 5 and 6.
        EXPECT_EQ(p->entry->offset, p->wave()->dataOffset);
        EXPECT_EQ(p->entry->size, 2u);
    }
    EXPECT_EQ(index.count(), 2u);  // a second load updates the record, it adds none
    EXPECT_STREQ(index.records[0]->directory, "SOUND");

    // A stream of a loose wave stands at its samples.
    StreamResult stream = index.OpenDataStream("", "pcm.wav", 0x20FF0000);
    ASSERT_TRUE(stream);
    uint8_t sample = 0;
    // The first byte read is the first sample, so the file was already moved past its header when
    // it was handed over.
    ASSERT_EQ(stream->file->read(&sample, 1), 1u);
    EXPECT_EQ(sample, 5);
    // This is 0x80000000 for loose, 0x20000000 for a stream and 0x10000 for PCM. The stream gets a
    // record of its own next to the one from the plain load, which raises the count from 2 to 3.
    EXPECT_EQ(stream->entry->kind, 0xA0010000u);
    EXPECT_EQ(index.count(), 3u);
}

TEST_F(DataIndexTest, LooseBitmapsAndRawFiles) {
    const std::vector<uint8_t> rows = {1, 2, 3, 0, 4, 5, 6, 0};  // 24-bit, 1 x 2
    game.write("Data/p.bmp", test::bitmapFile(24, 1, 2, {}, rows));
    // The header claims 100 x 100 pixels of 24 bits, 300 bytes a row and 30000 in all, but only 8
    // bytes of pixels follow.
    game.write("Data/bad.bmp", test::bitmapFile(24, 100, 100, {}, rows));
    game.write("Data/raw", "raw bytes");
    const LoadResult p = load("P.BMP", 0xFF0);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::vector<uint8_t>(p->data(), p->data() + p->size()), rows);
    EXPECT_EQ(p->image()->blendWord, 0xFF00u);
    EXPECT_TRUE(p->image()->palette.empty());
    EXPECT_EQ(failureOf(load("bad.bmp", 0xFF0)), LoadFailure{LoadError::BadBitmap});
    EXPECT_EQ(textOf(load("raw", 0)), "raw bytes");
    // Only p.bmp and raw have joined the index; the bitmap that failed left no record.
    EXPECT_EQ(index.count(), 2u);
}

TEST_F(DataIndexTest, ScriptsArePrescannedAndLoadedWithTheirPrefixDefinitions) {
    TestArchive a;
    // The first text is the prefix with the definitions and the second the body from #Start on.
    // The macro contains a #SceneName of its own, which must not be listed as a scene.
    a.addScript("main.txt", "#Define(HERO,Taro)\n#Macro(Greet)Hello #SceneName(inner)#EndMacro\n",
                "#Start\nHERO // comment\n#SceneName(s1)x#SceneName(s2)y\n");
    a.addScript("noprefix.txt", "", "#start\nplain\n");
    writeArchive("a.tov", a, 1000);
    index.BuildDataIndex(tables, "");

    // The pre-scan registered the macro and listed the scenes without keeping the text.
    EXPECT_NE(tables.findMacro("Greet"), nullptr);
    FileEntry* main = index.FindFileEntry("main.txt", 1);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->script, nullptr);
    // Two #SceneName commands give three scenes, because scene 0 stands for the beginning of the
    // script. s1 is therefore at index 1 and s2 at index 2.
    ASSERT_EQ(main->script->sceneCount(), 3u);
    EXPECT_STREQ(main->script->scenes[2].name, "s2");
    EXPECT_NE(main->script->prefix.find("#Define"), std::string::npos);

    tables.clear();  // the load must collect the prefix's definitions again
    const LoadResult body = load("MAIN.txt", 1);
    ASSERT_TRUE(body);
    // The comment took its line end with it, joining the two lines.
    EXPECT_EQ(textOf(body).rfind("#Start\nTaro#SceneName(s1)", 0), 0u) << textOf(body);
    EXPECT_NE(tables.findMacro("Greet"), nullptr);
    // The load points to the description kept in the entry and does not make a copy.
    EXPECT_EQ(body->script(), main->script.get());

    const LoadResult plain = load("noprefix.txt", 1);
    ASSERT_TRUE(plain);
    // Without definitions the text comes back unchanged, and the lower-case #start is accepted.
    EXPECT_EQ(textOf(plain), "#start\nplain\n");
    EXPECT_TRUE(plain->script()->prefix.empty());
}

TEST_F(DataIndexTest, LooseScriptsNeedStart) {
    game.write("SCRIPT/ok.txt", "#Define(X,1)\nX\n#START\n#SceneName(a)\nX");
    game.write("SCRIPT/none.txt", "no start here");
    const LoadResult ok = load("ok.txt", 1);
    ASSERT_TRUE(ok);
    // The offset is measured in the text as loaded and not in the file on disk, whose lines may
    // change length once the definitions are applied.
    EXPECT_EQ(ok->entry->offset, textOf(ok).find("#START"));
    // One #SceneName gives two scenes, the first again being the beginning of the script.
    EXPECT_EQ(ok->script()->sceneCount(), 2u);
    EXPECT_EQ(ok->script()->entry, ok->entry);
    EXPECT_EQ(failureOf(load("none.txt", 1)), LoadFailure{LoadError::NoStart});
    EXPECT_EQ(index.count(), 1u);
}

TEST_F(DataIndexTest, UnclosedQuoteShowsOnlyTheScriptThatHasIt) {
    auto backend = platform::createHeadlessBackend();
    // The host only borrows the backend. The pointer is cleared at the end of the test, before the
    // local object is destroyed.
    host().backend = backend.get();
    game.write("SCRIPT/bad.txt", "#Start\n\"open");
    game.write("SCRIPT/good.txt", "#Start\n\"closed\"");
    // An open quote is reported but is no error: the script still loads.
    ASSERT_TRUE(load("bad.txt", 1));
    ASSERT_TRUE(load("good.txt", 1));
    const std::vector<std::string> shown = platform::shownMessages(*backend);
    size_t boxes = 0;
    // Adds 1 for each message that begins with the script's name and a line feed, so exactly one
    // box must name bad.txt.
    for (const std::string& m : shown) boxes += m.rfind("bad.txt\n", 0) == 0;
    EXPECT_EQ(boxes, 1u);
    for (const std::string& m : shown) EXPECT_NE(m.rfind("good.txt", 0), 0u) << m;
    host().backend = nullptr;
}

TEST_F(DataIndexTest, DamagedEntriesFailWithoutReadingOutsideTheArchive) {
    TestArchive a;
    a.addRaw("ok.png", 0x100, 1, bytesOf("fine"), true);
    // addRaw returns the entry it has filled in, so each of the following lines spoils a single
    // field and leaves the rest correct. This offset, 1 << 30, is far beyond the end of the
    // archive.
    a.addRaw("outside.png", 0x100, 1, bytesOf("x"), false).offset = 1 << 30;
    // A stored entry's size must equal the length of its bytes: 4 is claimed, 3 are there.
    a.addRaw("stored.png", 0x100, 1, bytesOf("abc"), false).size = 4;
    // So few packed bytes can never unpack to 0x7FFFFFFF, so the numbers alone are enough to
    // refuse the entry.
    a.addRaw("huge.png", 0x100, 1, bytesOf("abcdefgh"), true).size = 0x7FFFFFFF;
    // One byte more than the 8 that were packed is a believable size, so the error shows only when
    // unpacking ends early.
    a.addRaw("short.png", 0x100, 1, bytesOf("abcdefgh"), true).size = 9;
    a.addRaw("ring.png", 0x100, 1, bytesOf("abc"), true).ringSize = 3000;
    // 200 x 200 pixels of 24 bits need 600 bytes a row, 120000 in all, against the 4 that follow
    // the header.
    a.addBitmap("rows.bmp", 24, 200, 200, {}, {1, 2, 3, 4}, false);
    a.addWave("notwave.wav", 0x10000, bytesOf("RIFF....WAVEjunk"), false);
    writeArchive("a.tov", a, 1000);
    index.BuildDataIndex(tables, "");
    // All eight entries are indexed, the damaged ones too: the damage comes to light when an entry
    // is loaded.
    ASSERT_EQ(index.records[0]->entryCount(), 8u);

    EXPECT_TRUE(load("ok.png", 0));
    const struct {
        const char* name;
        uint32_t mask;
        LoadFailure failure;
    } cases[] = {
        {"outside.png", 0, {LoadError::BadEntry, EntryError::OutsideArchive}},
        {"stored.png", 0, {LoadError::BadEntry, EntryError::StoredSizeMismatch}},
        {"huge.png", 0, {LoadError::BadEntry, EntryError::SizeNotReachable}},
        {"short.png", 0, {LoadError::BadEntry, EntryError::ShortData}},
        {"ring.png", 0, {LoadError::BadEntry, EntryError::BadLzssParameters}},
        {"rows.bmp", 0xFF0, {LoadError::BadEntry, EntryError::BadHeader}},
        {"notwave.wav", 0xFF0000, {LoadError::BadWave, EntryError::BadWave}},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(load(c.name, c.mask)), c.failure) << c.name;
    EXPECT_EQ(host().fatalError, 0);  // damage is no shortage of memory
    // The failed first loads left the entries as they were.
    EXPECT_EQ(index.FindFileEntry("rows.bmp", 0xFF0)->loadType, load::BitmapUnread);
    EXPECT_EQ(index.FindFileEntry("notwave.wav", 0xFF0000)->wave, nullptr);
    EXPECT_EQ(index.count(), 1u);
}

TEST_F(DataIndexTest, FailedLoadsAndStreamsSayWhy) {
    TestArchive cut;
    cut.addRaw("cut.png", 0x100, 1, bytesOf("cut"), false);
    TestArchive gone;
    gone.addRaw("gone.png", 0x100, 1, bytesOf("gone"), false);
    gone.addRaw("gone.ogg", 0x20400000, 1, bytesOf("OggS"), false);
    TestArchive moved;
    moved.addRaw("moved.png", 0x100, 1, bytesOf("moved"), false);
    moved.addRaw("moved.ogg", 0x20400000, 1, bytesOf("OggS"), false);
    writeArchive("cut.tov", cut, 1000);
    writeArchive("gone.tov", gone, 1000);
    writeArchive("Data/moved.tov", moved, 1000);
    game.write("SOUND/noise.wav", "not a RIFF file");
    // Writing a file below folder.png makes that name a directory, which must count as not found
    // and not as an unreadable file.
    game.write("Data/folder.png/inside", "x");
    index.BuildDataIndex(tables, "Data");
    // The sources change behind the index's back.
    game.write("cut.tov", "XVTDATA ");
    ASSERT_TRUE(platform::removeFile(game.path + "/gone.tov"));
    // Only the record's directory is renamed, so moved.tov is looked for in a directory that does
    // not exist. With gone.tov the directory is there and just the file is missing, which is why
    // the two failures differ.
    std::strcpy(index.records[2]->directory, "Moved");

    // 64 letters and the extension do not fit the name field. The load must report NotFound and
    // not look for a shortened name.
    const std::string longName = std::string(kFileNameSize, 'n') + ".png";
    const struct {
        const char* name;
        uint32_t mask;
        LoadFailure failure;
    } loads[] = {
        {"nowhere.png", 0, {LoadError::NotFound}},
        {longName.c_str(), 0, {LoadError::NotFound}},
        {"folder.png", 0, {LoadError::NotFound}},
        {"noise.wav", 0xFF0000, {LoadError::BadWave}},
        {"cut.png", 0, {LoadError::BadEntry, EntryError::OutsideArchive}},
        {"gone.png", 0, {LoadError::CannotRead}},
        {"moved.png", 0, {LoadError::DirectoryGone}},
    };
    for (const auto& c : loads) EXPECT_EQ(failureOf(load(c.name, c.mask)), c.failure) << c.name;
    const struct {
        const char* name;
        LoadFailure failure;
    } streams[] = {
        {"nowhere.ogg", {LoadError::NotFound}},
        {"noise.wav", {LoadError::BadWave}},
        {"gone.ogg", {LoadError::CannotRead}},
        {"moved.ogg", {LoadError::DirectoryGone}},
    };
    // Streams give the same reasons as loads for a missing name, a bad wave, a missing archive and
    // a missing directory.
    for (const auto& c : streams) {
        EXPECT_EQ(failureOf(index.OpenDataStream("Data", c.name, 0x20FF0000)), c.failure) << c.name;
    }
    EXPECT_EQ(index.count(), 3u);  // no failed loose load joined the index
    EXPECT_EQ(host().fatalError, 0);
}

TEST_F(DataIndexTest, RunningOutOfMemoryIsReportedToTheHost) {
    TestArchive a;
    a.addRaw("big.png", 0x100, 1, bytesOf("a stored block"), false);
    writeArchive("a.tov", a, 1000);
    index.BuildDataIndex(tables, "");
    filePool().destroy();  // no buffer of an earlier load may serve this one
    // With 0 the very next allocation fails, and -1 turns the failing off again. It is turned off
    // before the checks, so that only the load runs short of memory.
    failAllocationsAfter(0);
    const LoadResult failed = load("big.png", 0);
    failAllocationsAfter(-1);
    EXPECT_EQ(failureOf(failed), (LoadFailure{LoadError::NoMemory, EntryError::NoMemory}));
    // Unlike damaged data, a shortage of memory sets the host's fatal error. The test clears it by
    // hand and then shows that the same entry loads normally afterwards.
    EXPECT_EQ(host().fatalError, 1);
    host().fatalError = 0;
    EXPECT_EQ(textOf(load("big.png", 0)), "a stored block");
}

TEST_F(DataIndexTest, ArchivedStreamsStandAtTheirOffset) {
    TestArchive a;
    a.addRaw("bgm.ogg", 0x20400000, 1, bytesOf("OggS-data"), false);
    writeArchive("Data/m.tov", a, 1000);
    index.BuildDataIndex(tables, "Data");
    StreamResult s = index.OpenDataStream("Data", "BGM.ogg", 0x20FF0000);
    ASSERT_TRUE(s);
    char head[4] = {};
    // The file is the whole archive, yet the first bytes read are those of the entry, so it was
    // positioned at the entry's offset.
    ASSERT_EQ(s->file->read(head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "OggS");
    EXPECT_EQ(failureOf(index.OpenDataStream("Data", "missing.ogg", 0x20FF0000)),
              LoadFailure{LoadError::NotFound});
    // An archived stream uses the record of its archive, while a loose one adds a record of its
    // own.
    EXPECT_EQ(index.count(), 1u);
}

TEST_F(DataIndexTest, CheckDataIndexSeesTouchedAndMissingFiles) {
    TestArchive a;
    a.addRaw("x.png", 0x100, 1, bytesOf("x"), false);
    writeArchive("a.tov", a, 1000);
    writeArchive("Data/b.tov", a, 1000);
    index.BuildDataIndex(tables, "Data");
    // The result is 0 when the archives are as they were indexed, 1 when a file's time has changed
    // and 2 when a file is missing.
    EXPECT_EQ(index.CheckDataIndex(), 0);
    game.touch("Data/b.tov", 2000);
    EXPECT_EQ(index.CheckDataIndex(), 1);
    // Building again takes the new time as the reference, so the touched archive no longer counts
    // as changed.
    index.BuildDataIndex(tables, "Data");
    EXPECT_EQ(index.CheckDataIndex(), 0);
    std::remove((game.path + "/a.tov").c_str());
    EXPECT_EQ(index.CheckDataIndex(), 2);
}

TEST_F(DataIndexTest, StoredIndexComesBackWithEveryDescription) {
    TestArchive a;
    a.addScript("s.txt", "#Define(A,1)\n", "#Start\n#SceneName(one)a#SceneName(two)b");
    a.addScript("bare.txt", "", "#Start\nbare");
    a.addBitmap("p.bmp", 8, 1, 1, {0xABCDEF}, {7, 0, 0, 0}, false);
    a.addBitmap("q.bmp", 24, 1, 1, {}, {1, 2, 3, 0}, false);
    a.addWave("w.wav", 0x10000, test::waveFile(1, 1, 8000, 8, {1}), false);
    writeArchive("a.tov", a, 1000);
    game.write("Data/loose", "l");
    index.BuildDataIndex(tables, "Data");
    // The descriptions of bitmaps and waves are filled in by their first load, so these loads give
    // the stored index something to carry. The loose file adds a second record.
    ASSERT_TRUE(load("p.bmp", 0xFF0));
    ASSERT_TRUE(load("q.bmp", 0xFF0));
    ASSERT_TRUE(load("w.wav", 0xFF0000));
    ASSERT_TRUE(load("loose", 0));
    // A value set at run time, which neither the archive nor a new scan could supply, so finding
    // it later proves that it was stored.
    index.FindFileEntry("s.txt", 1)->script->scenes[1].furthest = 77;

    std::vector<uint8_t> stored;
    SerialiseDataIndex(index, stored);
    DataIndex restored;
    size_t used = 0;
    ASSERT_EQ(RestoreDataIndex(restored, stored.data(), stored.size(), &used), 1);
    // The restore reports how many bytes it took; here it must be all of them.
    EXPECT_EQ(used, stored.size());
    std::vector<uint8_t> again;
    SerialiseDataIndex(restored, again);
    // Storing the restored index must give the same bytes again, which also covers the stored
    // fields that are not compared one by one below.
    EXPECT_EQ(again, stored);

    const FileEntry* s = restored.FindFileEntry("S.TXT", 1);
    ASSERT_NE(s, nullptr);
    // Pointers cannot come from the stored bytes. The owner and the script's entry must lead to
    // objects of the restored index and not to those of the original.
    EXPECT_EQ(s->owner, restored.records[0].get());
    EXPECT_EQ(s->script->entry, s);
    EXPECT_EQ(s->script->scenes[1].furthest, 77u);
    // The entries without a prefix or a palette check that an empty part stays empty and does not
    // shift what is read after it.
    EXPECT_TRUE(restored.FindFileEntry("bare.txt", 1)->script->prefix.empty());
    EXPECT_EQ(restored.FindFileEntry("p.bmp", 0xFF0)->image->palette.size(), 12u);
    EXPECT_TRUE(restored.FindFileEntry("q.bmp", 0xFF0)->image->palette.empty());
    EXPECT_EQ(restored.FindFileEntry("w.wav", 0xFF0000)->wave->dataSize, 1u);
    EXPECT_NE(restored.FindFileEntry("loose", 0), nullptr);

    // Every cut of the stored bytes fails cleanly and keeps the records read before it.
    for (size_t cut = 0; cut < stored.size(); cut += 7) {
        DataIndex partial;
        EXPECT_EQ(RestoreDataIndex(partial, stored.data(), cut, nullptr), 0) << cut;
    }
    // A record count or entry count far beyond the bytes allocates nothing for it.
    std::vector<uint8_t> lying = stored;
    lying[4 + 12] = 0xFF, lying[4 + 13] = 0xFF, lying[4 + 14] = 0xFF;
    DataIndex refused;
    EXPECT_EQ(RestoreDataIndex(refused, lying.data(), lying.size(), nullptr), 0);
}

}  // namespace
}  // namespace tov
