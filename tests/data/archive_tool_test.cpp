// Tests of the archive tool: pack/extract round trips, listing, verifying, refused names.
#include "data/archive_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/host.h"
#include "data/data_index.h"
#include "platform/platform.h"
#include "support/data_archive.h"

namespace tov {
namespace {

using test::TempGameDir;

// A file that cannot be opened gives an empty vector, so a missing file fails a comparison with
// contents that are not empty.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps zero bytes if the string was made with a length; a plain literal passed here ends at its
// first zero.
std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// The files of an author's directory, as relative name -> contents.
struct Fixture {
    // The files go to "in" below this directory, so archives and extracted files can lie beside
    // them without being packed.
    TempGameDir dir;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;

    Fixture() {
        // Bitmap rows are padded to a multiple of four bytes, so 3 pixels of 8 bits take 4 bytes,
        // and two rows 8. The padding bytes hold 21 and 49, not 0, so the round trip shows that
        // they are kept.
        std::vector<uint8_t> rows8(4 * 2);
        for (size_t i = 0; i < rows8.size(); ++i) rows8[i] = static_cast<uint8_t>(i * 7);
        // 4 pixels of 3 bytes make 12 bytes, already a multiple of four: five rows without
        // padding.
        std::vector<uint8_t> rows24(12 * 5);
        for (size_t i = 0; i < rows24.size(); ++i) rows24[i] = static_cast<uint8_t>(i);
        add("main.txt",
            bytesOf("#Define(A,1)\n// prefix\n#start\n\x82\xa0\x82\xa2 text\n#Jump(x)\n"));
        // A script without "#start" is nothing but prefix and still has to come back whole.
        add("nostart.txt", bytesOf("just text, no start"));
        add("\xe7\x94\xbb\xe5\x83\x8f.bmp",  // 画像.bmp in UTF-8 on disk
            test::bitmapFile(8, 3, 2, {0x010203, 0x040506, 0x070809}, rows8, 3, 3));
        add("big.bmp", test::bitmapFile(24, 4, 5, {}, rows24));
        add("voice.wav", test::waveFile(1, 1, 8000, 8, std::vector<uint8_t>(300, 0x80)));
        add("adpcm.wav", test::waveFile(2, 2, 22050, 4, {1, 2, 3, 4, 5}));
        add("bgm.ogg", bytesOf(std::string("OggS") + std::string(500, 'o')));
        add("face.png", bytesOf("\x89PNG fake"));
        add("atmsg.dat", bytesOf("kind zero"));
    }
    void add(const std::string& name, std::vector<uint8_t> bytes) {
        // The bytes are written before they are moved into the list; the other way round the file
        // would be empty.
        dir.write("in/" + name, bytes);
        files.emplace_back(name, std::move(bytes));
    }
    std::string in() const { return dir.path + "/in"; }
};

TEST(ArchiveTool, PackExtractRoundTripsAndTheEngineLoadsThePack) {
    // Both passes expect the same results: whether the blocks are stored or packed must not show
    // after extraction or loading.
    for (const bool store : {false, true}) {
        Fixture f;
        const std::string archive = f.dir.path + "/game.tov";
        ToolOutput out;
        PackOptions options;
        options.store = store;
        options.seed = 1234;
        ASSERT_EQ(PackArchive(f.in(), archive, options, out), kToolOk) << out.err;
        // atmsg.dat gets a warning but is packed all the same, so the result stays kToolOk.
        EXPECT_NE(out.err.find("atmsg.dat: warning"), std::string::npos);

        ToolOutput listed;
        ASSERT_EQ(ListArchive(archive, listed), kToolOk) << listed.err;
        EXPECT_NE(listed.out.find("\xe7\x94\xbb\xe5\x83\x8f.bmp\t00000010\t4\t"), std::string::npos)
            << listed.out;
        EXPECT_NE(listed.out.find("adpcm.wav\t00020000\t5\t"), std::string::npos);
        EXPECT_NE(listed.out.find("main.txt\t00000001\t3\t"), std::string::npos);
        ToolOutput verified;
        EXPECT_EQ(VerifyArchive(archive, verified), kToolOk) << verified.err;

        ToolOutput extracted;
        const std::string back = f.dir.path + "/out";
        ASSERT_EQ(ExtractArchive(archive, back, extracted), kToolOk) << extracted.err;
        // Extraction gives back the author's files byte for byte, including the script's prefix
        // and the bitmap's padding.
        for (const auto& [name, bytes] : f.files) {
            EXPECT_EQ(readAll(back + "/" + name), bytes) << name << (store ? " stored" : "");
        }

        // The engine finds and loads what the tool packed.
        resetHost();
        // Has to be set before BuildDataIndex, which looks for archives there and finds game.tov.
        host().baseDirectory = f.dir.path;
        ScriptTables tables;
        DataIndex index;
        index.BuildDataIndex(tables, "");
        // The name is found whatever its case. The last argument covers the kinds the caller
        // accepts: 1 for the script, 0xFF0 includes the bitmap's 0x10, and 0xFF0000 the wave's
        // 0x20000.
        const LoadResult script = index.LoadDataFile(tables, "", "MAIN.TXT", 1);
        ASSERT_TRUE(script);
        // The loaded text begins at "#start", and the blank before "text" is gone. What stood
        // before "#start" is not part of it, but its #Define has reached the tables, as the next
        // check shows.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(script->data()), script->size()),
                  "#start\n\x82\xa0\x82\xa2text\n#Jump(x)\n");
        EXPECT_NE(tables.findDefine("A"), nullptr);
        // The engine looks up Shift-JIS names, so the file that is UTF-8 on disk is asked for by
        // its Shift-JIS bytes.
        const LoadResult picture = index.LoadDataFile(tables, "", "\x89\xe6\x91\x9c.bmp", 0xFF0);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->image()->paletteCount, 3);
        // Only the pixel rows count, 4 bytes times 2; the palette is reached through image().
        EXPECT_EQ(picture->size(), 8u);
        const LoadResult wave = index.LoadDataFile(tables, "", "adpcm.wav", 0xFF0000);
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->wave()->formatTag(), 2);
        EXPECT_EQ(wave->entry->kind, 0x20000u);
        // The file pool is shared by the process, so it is emptied before the next pass packs and
        // loads files of the same names.
        filePool().releaseAll();
    }
}

// Every key the writer makes undoes itself on each block size the archive scrambles.
// A game directory packed with --recursive: the files the engine reads from archives, under
// their names alone; what it reads from disk only is skipped; one name twice is refused.
TEST(ArchiveTool, RecursivePackTakesWhatTheEngineLooksUpByName) {
    TempGameDir dir;
    dir.write("game/tovcfg.txt", bytesOf("#Config\nSTARTSCRIPT=start.txt\n"));
    dir.write("game/SCRIPT/start.txt", bytesOf("#Start\nhello\n"));
    dir.write("game/DATA/bg.bmp", test::bitmapFile(24, 1, 1, {}, {1, 2, 3, 0}));
    dir.write("game/DATA/sub/face.png", bytesOf("\x89PNG"));
    dir.write("game/SOUND/se.wav", test::waveFile(1, 1, 8000, 8, {0x80, 0x81}));
    dir.write("game/SAVEDATA/Save001.dat", bytesOf("save"));
    dir.write("game/DLL/draw.tdl", bytesOf("module"));
    dir.write("game/Config/include.txt", bytesOf("#Define(A,1)\n"));
    dir.write("game/notes.md", bytesOf("notes"));
    dir.write("game/old.tov", bytesOf("XVTDATA "));
    const std::string game = dir.path + "/game";

    ToolOutput flat;
    // Without --recursive the directories are skipped, and the message names the option. The
    // archive goes outside the game directory so that the later packs do not meet it.
    ASSERT_EQ(PackArchive(game, dir.path + "/flat.tov", PackOptions{}, flat), kToolOk);
    EXPECT_NE(flat.err.find("SCRIPT: directory skipped"), std::string::npos) << flat.err;
    EXPECT_NE(flat.err.find("--recursive"), std::string::npos) << flat.err;

    PackOptions options;
    options.recursive = true;
    options.seed = 5;
    ToolOutput out;
    // The archive lies inside the directory being packed, so the second pack below finds its own
    // earlier result there.
    const std::string archive = game + "/data.tov";
    ASSERT_EQ(PackArchive(game, archive, options, out), kToolOk) << out.err;
    ToolOutput listed;
    ASSERT_EQ(ListArchive(archive, listed), kToolOk);
    std::vector<std::string> names;
    // Starts after the header line and takes the text up to the first tab of each row. It relies
    // on each row ending in a line feed.
    for (size_t at = listed.out.find('\n') + 1; at < listed.out.size();) {
        const size_t end = listed.out.find('\n', at);
        names.push_back(listed.out.substr(at, listed.out.find('\t', at) - at));
        at = end + 1;
    }
    // The names carry no directory, and their order follows the paths: DATA, DATA/sub, SCRIPT,
    // SOUND.
    EXPECT_EQ(names, (std::vector<std::string>{"bg.bmp", "face.png", "start.txt", "se.wav"}))
        << listed.out;
    for (const char* said :
         {"SAVEDATA: directory skipped", "DLL: directory skipped", "Config: directory skipped",
          "tovcfg.txt: skipped", "notes.md: skipped", "old.tov: skipped"})
        EXPECT_NE(out.err.find(said), std::string::npos) << said << " in: " << out.err;

    // Packing again into the game directory never packs the archive into itself.
    ToolOutput again;
    ASSERT_EQ(PackArchive(game, archive, options, again), kToolOk) << again.err;
    // The output is left out without a message, unlike old.tov, which is reported as skipped.
    EXPECT_EQ(again.err.find("data.tov"), std::string::npos) << again.err;

    // BG.BMP and bg.bmp are one name to an engine that ignores case and directory, so only one
    // could be found. The pack fails and names both paths.
    dir.write("game/SCRIPT/BG.BMP", test::bitmapFile(24, 1, 1, {}, {1, 2, 3, 0}));
    ToolOutput twice;
    EXPECT_EQ(PackArchive(game, dir.path + "/twice.tov", options, twice), kToolFailed);
    EXPECT_NE(twice.err.find("SCRIPT/BG.BMP: same name as DATA/bg.bmp"), std::string::npos)
        << twice.err;
}

TEST(ArchiveTool, WriterKeysAreReversibleOnEveryBlockSize) {
    // The key depends on the seed, so many seeds are tried. Each has to work on the four block
    // sizes, from 96 bytes down to 4.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const ArchiveWriter writer(seed);
        for (const size_t size : {size_t{96}, size_t{32}, size_t{12}, size_t{4}}) {
            std::vector<uint8_t> block(size);
            // A pattern that changes with the seed, cut to a byte: i = 7 with seed 1 gives 260 and
            // so 4.
            for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 37 + seed);
            std::vector<uint8_t> scrambled = block;
            ASSERT_EQ(Scramble(writer.key, scrambled.data(), size), 1);
            ASSERT_EQ(Unscramble(writer.key, scrambled.data(), size), 1);
            ASSERT_EQ(scrambled, block) << "seed " << seed << " size " << size;
        }
    }
}

// The archive is built by the test support and not by the tool, so an error that the tool's writer
// and reader share would not go unnoticed.
TEST(ArchiveTool, IndependentArchivesAreListedAndExtracted) {
    TempGameDir dir;
    test::TestArchive a;
    a.addScript("s.txt", "pre\n", "#Start\nbody");
    a.addBitmap("b.bmp", 24, 1, 1, {}, {9, 8, 7, 0}, true);
    a.addRaw("r.png", 0x100, 1, bytesOf("png bytes png bytes png bytes"), true);
    dir.write("a.tov", a.bytes());
    ToolOutput listed;
    ASSERT_EQ(ListArchive(dir.path + "/a.tov", listed), kToolOk) << listed.err;
    // The blocks lie one after another: what an entry takes runs to the next one's offset. The
    // size is what extract gives back: the script with its prefix, the whole bitmap file.
    auto stored = [&](size_t i) {
        // An entry's block ends where the next one begins, and the last one at the end of the
        // blocks.
        const size_t end = i + 1 < a.entries.size() ? a.entries[i + 1].offset : a.blocks.size();
        return std::to_string(end - a.entries[i].offset);
    };
    // The script's size is 4 bytes of prefix plus 11 of text, 15; the bitmap's 14 + 40 bytes of
    // headers plus 4 of pixels, 58. The first block follows the 8 bytes of the magic.
    EXPECT_EQ(listed.out,
              "name\tkind\tload\tstored\tsize\toffset\n"
              "s.txt\t00000001\t3\t" +
                  stored(0) + "\t15\t8\n" + "b.bmp\t00000010\t4\t" + stored(1) + "\t58\t" +
                  std::to_string(a.entries[1].offset) + "\n" + "r.png\t00000100\t1\t" + stored(2) +
                  "\t29\t" + std::to_string(a.entries[2].offset) + "\n");
    // A script that is all prefix (no "#Start") lists its whole size, not 0.
    {
        test::TestArchive p;
        p.addScript("cfg.txt", "KEY=1\n", "");
        dir.write("p.tov", p.bytes());
        ToolOutput l;
        ASSERT_EQ(ListArchive(dir.path + "/p.tov", l), kToolOk) << l.err;
        EXPECT_NE(l.out.find("cfg.txt\t00000001\t3\t"), std::string::npos) << l.out;
        // "KEY=1" and its line feed make 6 bytes, at offset 8.
        EXPECT_NE(l.out.find("\t6\t8\n"), std::string::npos) << l.out;
    }
    ToolOutput out;
    ASSERT_EQ(ExtractArchive(dir.path + "/a.tov", dir.path + "/x", out), kToolOk) << out.err;
    EXPECT_EQ(readAll(dir.path + "/x/s.txt"), bytesOf("pre\n#Start\nbody"));
    EXPECT_EQ(readAll(dir.path + "/x/r.png"), bytesOf("png bytes png bytes png bytes"));
    EXPECT_EQ(readAll(dir.path + "/x/b.bmp"), test::bitmapFile(24, 1, 1, {}, {9, 8, 7, 0}));
}

TEST(ArchiveTool, DamageAndDangerousNamesAreReported) {
    TempGameDir dir;
    test::TestArchive a;
    a.addRaw("ok.png", 0x100, 1, bytesOf("fine"), false);
    a.addRaw("..\\evil.png", 0x100, 1, bytesOf("evil"), false);
    a.addRaw("/abs.png", 0x100, 1, bytesOf("abs"), false);
    a.addRaw("C:drive.png", 0x100, 1, bytesOf("drive"), false);
    // The entry claims 20 bytes while its packed data yields 8, so unpacking runs out of input.
    a.addRaw("short.png", 0x100, 1, bytesOf("abcdefgh"), true).size = 20;
    dir.write("a.tov", a.bytes());
    // Where "..\evil.png" would land if extraction to "x" followed it; the backslash has to count
    // as a separator on this platform too.
    const std::string outside = dir.path + "/evil.png";

    ToolOutput out;
    // One refused entry makes the result kToolFailed but does not stop the others: ok.png is still
    // written and each bad entry gets its own message.
    EXPECT_EQ(ExtractArchive(dir.path + "/a.tov", dir.path + "/x", out), kToolFailed);
    EXPECT_EQ(readAll(dir.path + "/x/ok.png"), bytesOf("fine"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists("/abs.png"));
    EXPECT_NE(out.err.find("evil.png: name refused"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("/abs.png: name refused"), std::string::npos);
    EXPECT_NE(out.err.find("C:drive.png: name refused"), std::string::npos);
    EXPECT_NE(out.err.find("short.png: packed data ends before"), std::string::npos);

    ToolOutput verified;
    EXPECT_EQ(VerifyArchive(dir.path + "/a.tov", verified), kToolFailed);
    // Entries are counted from 0, so the fifth one is entry 4.
    EXPECT_NE(verified.err.find("entry 4 \"short.png\""), std::string::npos) << verified.err;

    // A damaged tail: ls says what is wrong and exits 2.
    std::vector<uint8_t> bytes = a.bytes();
    // Three broken files: one cut off after 100 bytes, one whose magic lacks its final blank, and
    // one with the 8 bytes of magic and a count of 0. The last string is given its length, 12,
    // because a literal would end at the first zero.
    const struct {
        std::vector<uint8_t> file;
        const char* message;
    } tails[] = {{std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), "larger than the file"},
                 {bytesOf("XVTDATA"), "no XVTDATA magic"},
                 {bytesOf(std::string("XVTDATA \0\0\0\0", 12)), "no entries"}};
    for (const auto& t : tails) {
        dir.write("bad.tov", t.file);
        ToolOutput listed;
        EXPECT_EQ(ListArchive(dir.path + "/bad.tov", listed), kToolFailed);
        EXPECT_NE(listed.err.find(t.message), std::string::npos) << listed.err;
    }
    // 1 << 20 is 1048576, far beyond the end of this small archive. The table itself stays
    // readable, so the message can name the entry.
    a.entries[0].offset = 1 << 20;
    dir.write("bad.tov", a.bytes());
    ToolOutput listed;
    EXPECT_EQ(ListArchive(dir.path + "/bad.tov", listed), kToolFailed);
    EXPECT_NE(listed.err.find("entry 0 \"ok.png\": data reaches past"), std::string::npos);
}

}  // namespace
}  // namespace tov
