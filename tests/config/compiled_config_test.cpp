// Tests of the compiled configuration: the written layout, the round trip, the readers of the
// older versions built here from their documented layout, damaged files, and the registry value.
#include "config/compiled_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/message.h"
#include "config/config_file.h"
#include "config/field_copy.h"
#include "config/scramble.h"
#include "support/config_fixture.h"

namespace tov {
namespace {

using test::sj;

// Reads up to the first zero byte, so the field must hold a terminator.
std::string text(const std::array<char, 64>& field) {
    return field.data();
}

// Reads four bytes with the lowest first, whatever the machine's own order: 78 56 34 12 gives
// 0x12345678. The cast to uint8_t keeps a byte above 0x7F from being sign-extended over the bytes
// already gathered. at + 3 must lie inside s.
uint32_t wordAt(const std::string& s, size_t at) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<uint8_t>(s[at + i]);
    return w;
}

// The inverse of wordAt. It overwrites bytes in place and does not grow the string, so the four
// bytes must exist already.
void putWord(std::string& s, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(w >> (8 * i));
}

void appendWord(std::string& s, uint32_t w) {
    s.append(4, '\0');
    putWord(s, s.size() - 4, w);
}

// A macro or define record as the files store it: scrambled header, then scrambled bytes.
void appendEntry(std::string& s, const ScrambleKey& key, const std::string& name,
                 const std::string& bytes, std::optional<uint32_t> statedLength = {}) {
    // The header is 64 name bytes, zero-padded, then the length of the body in the last four. A
    // name of 64 bytes or more fills the field and leaves no terminator.
    std::string header(68, '\0');
    std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 64));
    // statedLength lets a test claim a length that differs from the bytes that really follow, to
    // build a damaged record.
    putWord(header, 64, statedLength.value_or(static_cast<uint32_t>(bytes.size())));
    // Header and body are scrambled in two separate runs, so a reader can undo the 68 bytes first
    // and learn from them how long the body is.
    Scramble(key, reinterpret_cast<uint8_t*>(header.data()), header.size());
    std::string body = bytes;
    Scramble(key, reinterpret_cast<uint8_t*>(body.data()), body.size());
    s += header + body;
}

// The tag takes 16 bytes, filled up with zeros. t must not be longer than that, as the copy does
// not check it.
std::string tag(const char* t) {
    std::string s(16, '\0');
    std::memcpy(s.data(), t, std::strlen(t));
    return s;
}

ScrambleKey oldKey() {
    ScrambleKey key;
    key.op = {1, 8, 2, 0, 0, 0, 0, 0};
    key.param = {0x12345678, 3, 0xABCDEF01, 0, 0, 0, 0, 0};  // 3 shares no factor with 604
    return key;
}

// The payload of versions 1.00 and 1.10 up to its fixed record's end.
std::string oldPayload(const ScrambleKey& key, float frameMs = 25.0f) {
    // The fixed record is 604 bytes and follows a 40-byte key block, so it ends at payload offset
    // 644. The offsets below count from the start of the key block, which is why put and word
    // subtract 40.
    std::string record(604, '\0');
    auto put = [&](size_t payloadOffset, const std::string& bytes) {
        std::memcpy(record.data() + payloadOffset - 40, bytes.data(), bytes.size());
    };
    auto word = [&](size_t payloadOffset, uint32_t w) { putWord(record, payloadOffset - 40, w); };
    put(40, "Old Title");
    put(104, "Old\\Key");
    word(368, 2);
    word(372, 0x200);
    word(376, 0x20000);
    put(380, "OldSound");
    word(444, 16);
    put(448, "OldDraw");
    // The frame duration is stored as the bit pattern of the float. Copying the bytes also carries
    // a NaN through unchanged.
    uint32_t bits;
    std::memcpy(&bits, &frameMs, 4);
    word(512, bits);
    word(516, 800);
    word(520, 600);
    word(532, 0x90CA0000);
    word(536, 0x80000000);
    word(540, 0);  // any menu word loads the menu
    word(544, 9);
    word(548, 1);
    word(552, 2);
    word(556, 16);
    put(564, "old_start.txt");
    put(628, "KEY-OF-16-BYTES!");
    Scramble(key, reinterpret_cast<uint8_t*>(record.data()), record.size());
    // The key block, 8 operation bytes and 8 parameter words, goes in front of the record
    // scrambled with it, since a reader needs the key first.
    std::string keyBytes(40, '\0');
    key.serialise(reinterpret_cast<uint8_t*>(keyBytes.data()));
    return keyBytes + record;
}

struct Compiled : ::testing::Test {
    test::ConfigFixture fixture;
    Configuration config;
    ScriptTables tables;

    Compiled() { config.setDefaults(1920, 1080); }

    // Stands for another start of the program: defaults and empty tables, while the files in the
    // fixture stay. The desktop size can change between starts. The host's frame timer is not
    // reset here.
    void fresh(int desktopWidth = 1920, int desktopHeight = 1080) {
        config.setDefaults(desktopWidth, desktopHeight);
        tables.clear();
    }
};

// One value for many of the keywords, with macros and defines on both sides of the config section.
// WHO is defined ahead of the macro that uses it, so the stored macro body already holds Hanako.
const char* const kGameText =
    "#Define(WHO,Hanako)\n"
    "#Config\n"
    "SCRIPTTITLE=\"Test Game\"\n"
    "REGISTRYKEY=Maker\\Test\n"
    "USEMOUSEMODE=DirectInput\n"
    "USEMUSICMODE=CDDA\n"
    "USEDRAWMODE=Soft\n"
    "GAMEFLAME=30\n"
    "WINDOWWIDTH=800\n"
    "WINDOWHEIGHT=600\n"
    "WINDOWPOSX=Right\n"
    "WINSTYLE=WS_POPUP\n"
    "WINDOWMENU=YES\n"
    "DRAWFLAG=WINDOW|FLIP\n"
    "MENUFLAG=SETAUTO|READEDSKIP\n"
    "DEFAULT_WINDOWMODE=FULLSCREEN\n"
    "DEFAULT_USEBITCOUNT=32\n"
    "STARTSCRIPT=start.txt\n"
    "SAVEFILEKEY=secret\n"
    "DATADIRECTORY=Data2\n"
    "#ConfigEnd\n"
    "#Macro(greet)Hello WHO#SceneName(again)#EndMacro\n"
    "#Define(EMPTYNOT,x)\n";

TEST_F(Compiled, WrittenFileHasTheTagAndTheMaskedKeyBlock) {
    fixture.write("tovcfg.txt", kGameText);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    const std::string file = fixture.read("tovcfg.ecf");
    ASSERT_GE(file.size(), 60u);
    // Fifteen bytes are compared, the 14 letters of the tag and the zero after them.
    EXPECT_EQ(file.substr(0, 15), std::string("TOVSYS_VER1.20\0", 15));
    // Undo the masking by hand: w_i = c_i xor c_(i-1), c_(-1) the file constant.
    std::vector<uint32_t> words;
    uint32_t previous = kCompiledConfigConstant;
    // Eleven masked words fill bytes 16 to 59: two for the eight operation bytes, eight for the
    // parameters and one for the text length. Each is unmasked with the stored form of the word
    // before it, so previous takes c and not the decoded word.
    for (size_t i = 0; i < 11; ++i) {
        const uint32_t c = wordAt(file, 16 + 4 * i);
        words.push_back(c ^ previous);
        previous = c;
    }
    EXPECT_EQ(words[0], 2u);  // operation 2 in the first slot, the other seven zero
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], kCompiledConfigConstant);
    for (size_t i = 3; i < 10; ++i) EXPECT_EQ(words[i], 0u) << i;
    EXPECT_EQ(words[10], config.configText.size());
    // The scrambled config text starts at byte 60, right after the last masked word, and its
    // length is the one just decoded.
    std::string section = file.substr(60, words[10]);
    ScrambleKey key;
    key.op[0] = 2;
    key.param[0] = kCompiledConfigConstant;
    Unscramble(key, reinterpret_cast<uint8_t*>(section.data()), section.size());
    EXPECT_EQ(section, config.configText);
    // The stored text begins with the line break after #Config and runs through #ConfigEnd, whose
    // ten characters are checked next.
    EXPECT_EQ(section.rfind("\nSCRIPTTITLE=\"Test Game\"\n", 0), 0u);
    EXPECT_EQ(section.substr(section.size() - 10), "#ConfigEnd");
}

TEST_F(Compiled, RoundTripGivesTheSameConfiguration) {
    fixture.write("tovcfg.txt", kGameText);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    const Configuration first = config;
    const float firstFrameMs = host().frameTimer.frameMs;
    ASSERT_TRUE(fixture.exists("tovcfg.ecf"));

    // Edit the text: nothing changes while the compiled file exists.
    fixture.write("tovcfg.txt", "#Config\nSCRIPTTITLE=edited\n");
    // The timer lives in the host and not in config, so it is set to another rate first. Otherwise
    // the frameMs check below would pass even if the compiled file restored nothing.
    host().frameTimer.setFrameRate(60);
    fresh();
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    // 0 shows that the values below came from the compiled file and not from the edited text.
    EXPECT_EQ(config.textConfigLoaded, 0);
    EXPECT_EQ(text(config.scriptTitle), "Test Game");
    EXPECT_EQ(text(config.window.title), "Test Game");  // the title follows the script title
    EXPECT_STREQ(config.registryKey.data(), first.registryKey.data());
    EXPECT_EQ(config.mouseMode, 2u);
    EXPECT_EQ(config.musicMode, 8);
    EXPECT_EQ(text(config.drawSystemName), "Soft");
    EXPECT_FLOAT_EQ(host().frameTimer.frameMs, firstFrameMs);
    EXPECT_EQ(config.window.clientWidth, 800);
    // Right places the window against the right edge of the desktop: 1920 - 800 = 1120.
    EXPECT_EQ(config.window.x, 1120);
    EXPECT_EQ(config.window.style, 0x90000000u);
    EXPECT_TRUE(config.window.menu);
    EXPECT_EQ(config.drawFlags, 9u);
    EXPECT_EQ(config.configFlags, first.configFlags);
    EXPECT_EQ(config.screenMode, 2);
    EXPECT_EQ(config.bitCount, 32);
    EXPECT_EQ(text(config.startScript), "start.txt");
    EXPECT_EQ(config.saveFileKey, first.saveFileKey);
    EXPECT_EQ(text(config.dataDirectory), "Data2");
    ASSERT_NE(tables.findMacro("greet"), nullptr);
    EXPECT_EQ(tables.findMacro("greet")->body, "HelloHanako#SceneName(again)");
    // The single #SceneName in the body makes two scenes.
    EXPECT_EQ(tables.findMacro("greet")->sceneInfo->sceneCount(), 2u);
    ASSERT_NE(tables.findDefine("WHO"), nullptr);
    EXPECT_EQ(tables.findDefine("WHO")->value, "Hanako");
    EXPECT_EQ(tables.findDefine("EMPTYNOT")->value, "x");
    EXPECT_EQ(tables.defines.count(), 2u);

    // The stored text re-applies the position keywords on the desktop of this start.
    fresh(1280, 1024);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_EQ(config.window.x, 480);

    // Deleting the compiled file makes the edited text count and writes a new file.
    fixture.remove("tovcfg.ecf");
    fresh();
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_EQ(text(config.scriptTitle), "edited");
    EXPECT_TRUE(fixture.exists("tovcfg.ecf"));
}

// A compiled file that is a link leading outside the game is refused: nothing is written, not
// there and not anywhere else.
TEST_F(Compiled, ARefusedPathWritesNothing) {
    const std::string outside = fixture.dir + "_out";
    std::filesystem::create_directories(outside);
    // The link's target does not exist yet, so a write that followed the link would create it and
    // show up in the checks below. The load itself still succeeds, from the text.
    std::filesystem::create_symlink(outside + "/tovcfg.ecf", fixture.dir + "/tovcfg.ecf");
    fixture.write("tovcfg.txt", kGameText);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_FALSE(std::filesystem::exists(outside + "/tovcfg.ecf"));
    // Looks at the whole directory, so a file left there under another name would be noticed too.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    std::filesystem::remove_all(outside);
}

// The load succeeds from the text, but with no config section there is nothing to store. The
// define is read from the text again at the next start.
TEST_F(Compiled, TextWithoutAConfigSectionWritesNoFile) {
    fixture.write("tovcfg.txt", "#Define(A,1)\n");
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_FALSE(fixture.exists("tovcfg.ecf"));
}

TEST_F(Compiled, VersionFromTheTag) {
    // The digits are joined without their dots, so 1.20 gives 120 but 1.1 gives 11, not 110. Both
    // the TOVSYS and XVTSYS beginnings count; another beginning, a lacking underscore or a letter
    // before the digits gives 0.
    const std::vector<std::pair<const char*, int>> cases = {
        {"TOVSYS_VER1.20", 120}, {"XVTSYS_VER1.00", 100},  {"TOVSYS_VER1.10", 110},
        {"TOVSYS_VER1.1", 11},   {"TOVSYS_VER2.0.0", 200}, {"TOVSYS_VERx1", 0},
        {"ABCSYS_VER1.20", 0},   {"TOVSYSVER1.20", 0},     {"", 0},
    };
    for (const auto& [t, version] : cases) {
        const std::string bytes = tag(t);
        EXPECT_EQ(compiledVersion(reinterpret_cast<const uint8_t*>(bytes.data())), version) << t;
    }
}

TEST_F(Compiled, Version110FileIsRead) {
    const ScrambleKey key = oldKey();
    // Version 1.10 puts a count in front of each list after the fixed record: the macros first,
    // then the defines.
    std::string file = tag("TOVSYS_VER1.10") + oldPayload(key);
    appendWord(file, 1);
    appendEntry(file, key, "oldmacro", "old body");
    appendWord(file, 1);
    appendEntry(file, key, "OLDDEF", "value");
    fixture.write("tovcfg.ecf", file);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_EQ(text(config.scriptTitle), "Old Title");
    EXPECT_EQ(text(config.window.title), "Old Title");
    EXPECT_STREQ(config.registryKey.data(), "Old\\Key");
    EXPECT_EQ(config.mouseMode, 2u);
    EXPECT_EQ(config.keyboardMode, 0x200u);
    EXPECT_EQ(config.joystickMode, 0x20000u);
    EXPECT_EQ(text(config.soundSystemName), "OldSound");
    EXPECT_EQ(config.musicMode, 16);
    EXPECT_EQ(text(config.drawSystemName), "OldDraw");
    EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 25.0f);
    EXPECT_EQ(config.window.clientWidth, 800);
    EXPECT_EQ(config.window.clientHeight, 600);
    // The old record as built here holds no position, so the window is placed from the desktop:
    // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(config.window.x, 560);  // always centred
    EXPECT_EQ(config.window.y, 240);
    EXPECT_EQ(config.window.style, 0x90CA0000u);
    EXPECT_EQ(config.window.fullScreenStyle, 0x80000000u);
    EXPECT_TRUE(config.window.menu);
    EXPECT_EQ(config.drawFlags, 9u);
    EXPECT_EQ(config.defaultSystemCursor, 1);
    EXPECT_EQ(config.screenMode, 2);
    EXPECT_EQ(config.bitCount, 16);
    // The save key has 16 bytes and no terminator, so it is compared through its iterators and not
    // as a C string.
    EXPECT_EQ(text(config.startScript), "old_start.txt");
    EXPECT_EQ(std::string(config.saveFileKey.begin(), config.saveFileKey.end()),
              "KEY-OF-16-BYTES!");
    ASSERT_NE(tables.findMacro("oldmacro"), nullptr);
    EXPECT_EQ(tables.findMacro("oldmacro")->body, "old body");
    ASSERT_NE(tables.findDefine("OLDDEF"), nullptr);
    EXPECT_EQ(tables.findDefine("OLDDEF")->value, "value");
    EXPECT_TRUE(fixture.messages().empty());
}

// Version 1.00 has neither a macro count nor a define list: records follow the fixed part until
// the file ends. A count word here would be taken for the start of a macro header.
TEST_F(Compiled, Version100FileReadsMacrosToTheEnd) {
    const ScrambleKey key = oldKey();
    std::string file = tag("XVTSYS_VER1.00") + oldPayload(key);
    appendEntry(file, key, "one", "1");
    appendEntry(file, key, "two", "22");
    fixture.write("tovcfg.ecf", file);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_EQ(text(config.scriptTitle), "Old Title");
    EXPECT_EQ(tables.macros.count(), 2u);
    EXPECT_EQ(tables.findMacro("two")->body, "22");
    EXPECT_EQ(tables.defines.count(), 0u);
    EXPECT_TRUE(fixture.messages().empty());
}

TEST_F(Compiled, UnusableFrameDurationInOldFilesGivesSixtyFrames) {
    const ScrambleKey key = oldKey();
    // A 1.00 file that ends with its fixed record is complete and simply has no macros. The NaN
    // must not reach the frame timer, so the load puts 1000 / 60 ms in its place.
    fixture.write("tovcfg.ecf",
                  tag("TOVSYS_VER1.00") + oldPayload(key, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 1000.0f / 60.0f);
}

TEST_F(Compiled, FilesThatCannotBeUsedFallBackToTheText) {
    const ScrambleKey key = oldKey();
    std::string good;
    {
        fixture.write("tovcfg.txt", kGameText);
        ASSERT_EQ(loadConfiguration(config, tables), 1);
        good = fixture.read("tovcfg.ecf");
    }
    // The text length is word 10 of the masked block, at byte 16 + 4 * 10 = 56. Its mask is the
    // stored form of word 9, at byte 52.
    const size_t textLength = wordAt(good, 56) ^ wordAt(good, 52);
    // The cut lengths sit one byte below each limit: 16 + 40 + 604 = 660 for an old file, 60 for
    // the tag and masked block of 1.20, and 60 plus the text length for the whole text.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"too short for a tag", "TOVSYS_VER1"},
        {"unknown version", tag("TOVSYS_VER2.00") + good.substr(16)},
        {"old payload one byte short", (tag("TOVSYS_VER1.10") + oldPayload(key)).substr(0, 659)},
        {"1.20 without its key block", good.substr(0, 59)},
        {"1.20 text length past the end", good.substr(0, 60 + textLength - 1)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // Both files are written again for each case, since the load before replaced the unusable
        // compiled file with a good one.
        fixture.write("tovcfg.txt", "#Config\nSCRIPTTITLE=fromtext\n");
        fixture.write("tovcfg.ecf", bytes);
        fresh();
        ASSERT_EQ(loadConfiguration(config, tables), 1);
        EXPECT_EQ(text(config.scriptTitle), "fromtext");
        EXPECT_EQ(config.textConfigLoaded, 1);
        // A new compiled file replaced the unusable one.
        EXPECT_EQ(fixture.read("tovcfg.ecf").substr(0, 14), "TOVSYS_VER1.20");
    }
}

// The compiled file wins over a newer text, as games rely on; the author is told, and
// --rebuild-config compiles the text again.
TEST_F(Compiled, NewerTextKeepsTheCompiledFileWithANoticeUntilARebuild) {
    namespace fs = std::filesystem;
    // logStarted outlives a single test, so it is cleared here and once more at the end; the log
    // is then looked for in this fixture's directory.
    logStarted = 0;
    fixture.write("tovcfg.txt", "#Config\nSCRIPTTITLE=first\n");
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    ASSERT_TRUE(fixture.exists("tovcfg.ecf"));
    fixture.write("tovcfg.txt", "#Config\nSCRIPTTITLE=edited\n");
    const fs::path compiled = fs::path(fixture.dir) / "tovcfg.ecf";
    // Both files were written within moments of each other, and file times can be too coarse to
    // tell them apart. Moving the compiled file back five minutes makes the text clearly newer.
    fs::last_write_time(compiled, fs::last_write_time(compiled) - std::chrono::minutes(5));

    // Loads as a new start would and hands back what was printed to stderr. The result is returned
    // and asserted outside, so that the capture is ended whatever the load gives.
    auto loadCapturing = [&](bool rebuild, std::string* err) {
        fresh();
        ::testing::internal::CaptureStderr();
        const int loaded = loadConfiguration(config, tables, rebuild);
        *err = ::testing::internal::GetCapturedStderr();
        return loaded;
    };
    std::string err;
    ASSERT_EQ(loadCapturing(false, &err), 1);
    EXPECT_EQ(text(config.scriptTitle), "first");
    EXPECT_NE(err.find("tovcfg.txt is newer than tovcfg.ecf"), std::string::npos) << err;
    EXPECT_NE(err.find("tov --rebuild-config"), std::string::npos) << err;
    EXPECT_NE(fixture.read("DebugLog/tov_log.txt").find("tov --rebuild-config"), std::string::npos);
    EXPECT_TRUE(fixture.messages().empty());  // nothing in the player's way

    ASSERT_EQ(loadCapturing(true, &err), 1);
    EXPECT_EQ(text(config.scriptTitle), "edited");
    // The rebuild wrote a new compiled file, which is now the later of the two, so a plain load
    // uses it and prints no notice.
    ASSERT_EQ(loadCapturing(false, &err), 1);
    EXPECT_EQ(text(config.scriptTitle), "edited");
    EXPECT_EQ(err, "");
    logStarted = 0;
}

TEST_F(Compiled, DamagedListsKeepWhatWasReadAndStillCount) {
    // This must be the key that buildCompiledConfig writes into the file, as the records appended
    // below are unscrambled with the one stored there.
    ScrambleKey key;
    key.op[0] = 2;
    key.param[0] = kCompiledConfigConstant;
    Configuration source;
    source.setDefaults(1920, 1080);
    source.configText = "\nSCRIPTTITLE=compiled\n";
    const std::string head = buildCompiledConfig(source, ScriptTables{});
    // Keeps the tag, the masked block and the config text, and drops the lists that follow, so
    // that each case can append its own damaged ones.
    const std::string fixed = head.substr(0, 60 + source.configText.size());

    std::string bodyPastEnd = fixed;
    appendWord(bodyPastEnd, 3);
    appendEntry(bodyPastEnd, key, "kept", "k");
    // The header claims 1000 bytes while only three follow, so this second macro has to be dropped
    // and the first one kept.
    appendEntry(bodyPastEnd, key, "cut", "abc", 1000);
    std::string headerPastEnd = fixed;
    appendWord(headerPastEnd, 0xFFFFFFFF);  // a count that cannot fit
    appendEntry(headerPastEnd, key, "kept", "k");
    // The macro list is whole here, but the file ends where the define count should stand.
    std::string noDefineCount = fixed;
    appendWord(noDefineCount, 1);
    appendEntry(noDefineCount, key, "kept", "k");
    std::string definePastEnd = noDefineCount;
    appendWord(definePastEnd, 2);
    appendEntry(definePastEnd, key, "D1", "v");
    // Ten bytes are too few for the second define's 68-byte header. The macro and D1 come before
    // the damage.
    definePastEnd += std::string(10, 'x');

    for (const std::string& file : {bodyPastEnd, headerPastEnd, noDefineCount, definePastEnd}) {
        // Each file gets a fixture of its own, so the message count below belongs to one load
        // alone.
        test::ConfigFixture local;
        Configuration each;
        each.setDefaults(1920, 1080);
        ScriptTables eachTables;
        local.write("tovcfg.txt", "#Config\nSCRIPTTITLE=fromtext\n");
        local.write("tovcfg.ecf", file);
        ASSERT_EQ(loadConfiguration(each, eachTables), 1);
        // The title proves that a damaged list does not send the load back to the text: the config
        // part was whole and stays in force.
        EXPECT_EQ(text(each.scriptTitle), "compiled");
        EXPECT_EQ(eachTables.macros.count(), 1u);
        EXPECT_NE(eachTables.findMacro("kept"), nullptr);
        ASSERT_EQ(local.messages().size(), 1u);
        EXPECT_EQ(local.messages()[0], "Initialize Error\nデータが正常ではありません。");
    }
}

TEST_F(Compiled, InstallCheckValue) {
    struct Case {
        std::optional<uint32_t> stored;
        bool rebuild;
        std::optional<uint32_t> after;
    };
    // The lowest bit asks for the rebuild and is cleared once seen, while the other bits stay: 3
    // becomes 2, and 2 asks for nothing. A value that is absent is not created.
    const std::vector<Case> cases = {
        {{}, false, {}}, {0u, false, 0u}, {1u, true, 0u}, {2u, false, 2u}, {3u, true, 2u},
    };
    for (const auto& c : cases) {
        test::ConfigFixture local;
        Configuration each;
        each.setDefaults(1920, 1080);
        copyFieldText(each.registryKey.data(), each.registryKey.size(), "Maker\\Game");
        const std::string key = "SoftWare\\Maker\\Game\\InstallCheck";
        EXPECT_EQ(installCheckKey(each), key);
        // Without a stored value nothing is written, so that the load meets a setting that does
        // not exist, which is not the same as 0.
        if (c.stored) platform::writeSetting(key, *c.stored);
        applyRegistrySettings(each);
        EXPECT_EQ(each.rebuildDataIndex, c.rebuild);
        EXPECT_EQ(platform::readSetting(key), c.after);
    }
}

TEST_F(Compiled, InstallCheckTriggersOneRebuildAcrossStarts) {
    fixture.write("tovcfg.txt", "#Config\nREGISTRYKEY=Maker\\One\n");
    // The setting is found under the REGISTRYKEY of the config, which the first start reads from
    // the text and the second from the compiled file. The first start resets the value to 0, so
    // the second does not rebuild again.
    platform::writeSetting("SoftWare\\Maker\\One\\InstallCheck", 1);
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_TRUE(config.rebuildDataIndex);
    fresh();
    ASSERT_EQ(loadConfiguration(config, tables), 1);  // now from the compiled file
    EXPECT_FALSE(config.rebuildDataIndex);
    EXPECT_EQ(platform::readSetting("SoftWare\\Maker\\One\\InstallCheck"), 0u);
}

}  // namespace
}  // namespace tov
