// Tests of the text configuration: every key with its values and defaults, the section rules,
// includes, and where the file is found.
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "config/compiled_config.h"
#include "support/config_fixture.h"

namespace tov {
namespace {

using test::sj;

// The result ends at the first zero byte, so the field has to hold a terminator somewhere in its
// 64 bytes. The registry key is a longer array, which is why the tests read it with data()
// instead.
std::string text(const std::array<char, 64>& field) {
    return field.data();
}

// GoogleTest builds a new object of this type for each TEST_F, so directory, configuration and
// tables start afresh in every test. Tests that load several files in one body must make their own
// set, as the table-driven ones do.
struct ConfigText : ::testing::Test {
    test::ConfigFixture fixture;
    Configuration config;
    ScriptTables tables;

    std::string define(const char* name) {
        const DefineEntry* entry = tables.findDefine(name);
        return entry ? entry->value : std::string("<none>");
    }

    // The desktop size fixes the expected default position of the 640 x 480 window: (1920 - 640) /
    // 2 = 640 and (1080 - 480) / 2 = 300.
    ConfigText() { config.setDefaults(1920, 1080); }

    // Loads a tovcfg.txt holding lines inside a #Config section.
    int load(const std::string& body, const std::string& file = "tovcfg.txt") {
        // Only the fixture is told the file name. loadConfiguration searches for the file itself,
        // so a name it does not look for would give 0.
        fixture.write(file, body);
        return loadConfiguration(config, tables);
    }
    // The line feed after "#Config" is required, since a key counts only when it follows a line
    // feed. The one before "#ConfigEnd" ends the last value.
    int loadKeys(const std::string& lines) { return load("#Config\n" + lines + "\n#ConfigEnd\n"); }
};

// A section with nothing but line feeds still loads with status 1, so these values come from
// setDefaults and the loader, not from a failed load.
TEST_F(ConfigText, DefaultsHoldWhenNoKeyIsGiven) {
    ASSERT_EQ(loadKeys(""), 1);
    EXPECT_EQ(text(config.window.title), sj("とばるエンジン"));
    EXPECT_EQ(text(config.scriptTitle), "");
    EXPECT_STREQ(config.registryKey.data(), "tovengine\\defaultsystem");
    EXPECT_EQ(text(config.soundSystemName), "DirectSound");
    EXPECT_EQ(text(config.drawSystemName), "Default");
    EXPECT_EQ(text(config.dataDirectory), "DATA");
    EXPECT_EQ(config.musicMode, 2);
    // 31 is 0x1F, all five low bits. The DRAWFLAG cases below split it into 0x8 for FLIP and 0x17
    // for the other four names.
    EXPECT_EQ(config.drawFlags, 31u);
    EXPECT_EQ(config.bitCount, 8);
    EXPECT_EQ(config.inputRequest, 0x202u);
    EXPECT_EQ(config.screenMode, 0);
    EXPECT_EQ(config.window.clientWidth, 640);
    EXPECT_EQ(config.window.clientHeight, 480);
    EXPECT_EQ(config.window.x, 640);
    EXPECT_EQ(config.window.y, 300);
    // Win32 style bits: WS_POPUP 0x80000000, WS_VISIBLE 0x10000000 and WS_CAPTION 0x00C00000. The
    // full-screen default is the same without the caption.
    EXPECT_EQ(config.window.style, 0x90C00000u);
    EXPECT_EQ(config.window.fullScreenStyle, 0x90000000u);
    EXPECT_FALSE(config.window.menu);
    EXPECT_EQ(config.configFlags, 0u);  // the section bit is cleared by the compiled writer
    EXPECT_EQ(config.saveFileKey, (std::array<uint8_t, 16>{}));
    EXPECT_EQ(config.textDefaults, (std::array<int32_t, 4>{0, 0, 0xFFFFFF, 0}));
    EXPECT_EQ(config.textConfigLoaded, 1);
    // The frame time lives in host(), not in the configuration. 1000 / 60 is about 16.67 ms, and
    // the integer copy drops the fraction and holds 16.
    EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 1000.0f / 60.0f);
    EXPECT_EQ(host().frameTimer.frameMsInt, 16u);
}

// Each case loads its own file, so a value can come only from the lines of that case or from the
// defaults. Unusable values are listed beside usable ones to show whether a key then keeps its
// default or takes a fallback.
TEST_F(ConfigText, EveryKeyWithItsValues) {
    struct Case {
        const char* lines;
        // The GAMEFLAME checks ignore the argument and read host(), where the frame time is kept.
        std::function<void(const Configuration&)> check;
    };
    // Quotes keep the blanks of a value, while unquoted blanks are removed: "My Game" against
    // MyGame. A colon or semicolon ends the value even within quotes, so "a:b" is cut to "a with
    // its opening quote, because quotes are dropped only as a pair. Key names are case-sensitive,
    // so scripttitle sets nothing.
    const std::vector<Case> cases = {
        {"SCRIPTTITLE=\"My Game\"", [](auto& c) { EXPECT_EQ(text(c.scriptTitle), "My Game"); }},
        {"SCRIPTTITLE=My Game", [](auto& c) { EXPECT_EQ(text(c.scriptTitle), "MyGame"); }},
        {"SCRIPTTITLE=\"a:b\"", [](auto& c) { EXPECT_EQ(text(c.scriptTitle), "\"a"); }},
        {"SCRIPTTITLE=a;b", [](auto& c) { EXPECT_EQ(text(c.scriptTitle), "a"); }},
        {"SCRIPTTITLE=", [](auto& c) { EXPECT_EQ(text(c.scriptTitle), ""); }},
        {"scripttitle=low", [](auto& c) { EXPECT_EQ(text(c.scriptTitle), ""); }},
        {"REGISTRYKEY=Maker\\Game",
         [](auto& c) { EXPECT_STREQ(c.registryKey.data(), "Maker\\Game"); }},
        {"USEMOUSEMODE=directinput\nUSEKEYBORDMODE=DirectInput\nUSEJOYSTICKMODE=DIRECTINPUT",
         [](auto& c) {
             // The value is compared in any case but as a whole, so DirectInput8 in the next case
             // leaves 0. The three modes use the same bit moved up by one byte each: 0x2, 0x200,
             // 0x20000.
             EXPECT_EQ(c.mouseMode, 2u);
             EXPECT_EQ(c.keyboardMode, 0x200u);
             EXPECT_EQ(c.joystickMode, 0x20000u);
         }},
        {"USEMOUSEMODE=DirectInput8", [](auto& c) { EXPECT_EQ(c.mouseMode, 0u); }},
        {"USESOUNDMODE=MySound", [](auto& c) { EXPECT_EQ(text(c.soundSystemName), "MySound"); }},
        {"USEMUSICMODE=MIDI,CDDA", [](auto& c) { EXPECT_EQ(c.musicMode, 16); }},
        {"USEMUSICMODE=DirectSound,CDDA", [](auto& c) { EXPECT_EQ(c.musicMode, 8); }},
        {"USEMUSICMODE=midi", [](auto& c) { EXPECT_EQ(c.musicMode, 2); }},
        {"USEDRAWMODE=DirectDraw",
         [](auto& c) { EXPECT_EQ(text(c.drawSystemName), "DirectDraw"); }},
        {"GAMEFLAME=30", [](auto&) { EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 1000.0f / 30); }},
        {"GAMEFLAME=0", [](auto&) { EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 1000.0f / 60); }},
        {"GAMEFLAME=-5", [](auto&) { EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 1000.0f / 60); }},
        {"GAMEFLAME=fast", [](auto&) { EXPECT_FLOAT_EQ(host().frameTimer.frameMs, 1000.0f / 60); }},
        {"WINDOWWIDTH=800\nWINDOWHEIGHT=600",
         [](auto& c) {
             EXPECT_EQ(c.window.clientWidth, 800);
             EXPECT_EQ(c.window.clientHeight, 600);
             // Centring for a width of 800 would give (1920 - 800) / 2 = 560. That happens only
             // when WINDOWPOSX=Middle asks for it, as a later case does.
             EXPECT_EQ(c.window.x, 640);  // the default position stays centred for 640 x 480
         }},
        {"WINDOWWIDTH=0\nWINDOWHEIGHT=x",
         [](auto& c) {
             // Zero and text that is no number both leave the default size in place. The negative
             // width of the next case does the same.
             EXPECT_EQ(c.window.clientWidth, 640);
             EXPECT_EQ(c.window.clientHeight, 480);
         }},
        {"WINDOWWIDTH=-800", [](auto& c) { EXPECT_EQ(c.window.clientWidth, 640); }},
        {"WINDOWWIDTH=16384\nWINDOWHEIGHT=16385",
         [](auto& c) {
             // 16384 is the largest size accepted. One more is refused and the default 480 stays,
             // so the value is not clamped to the limit.
             EXPECT_EQ(c.window.clientWidth, 16384);
             EXPECT_EQ(c.window.clientHeight, 480);
         }},
        {"WINDOWWIDTH=800\nWINDOWPOSX=Middle\nWINDOWPOSY=middle",
         [](auto& c) {
             // Middle uses the width given in the same file, (1920 - 800) / 2 = 560, and the
             // default height, (1080 - 480) / 2 = 300. The word is matched in any case.
             EXPECT_EQ(c.window.x, 560);
             EXPECT_EQ(c.window.y, 300);
         }},
        {"WINDOWPOSX=Right\nWINDOWPOSY=Bottom",
         [](auto& c) {
             // The window is put against the far edge of the desktop: 1920 - 640 = 1280 and 1080 -
             // 480 = 600.
             EXPECT_EQ(c.window.x, 1280);
             EXPECT_EQ(c.window.y, 600);
         }},
        {"WINDOWPOSX=Left\nWINDOWPOSY=Top",
         [](auto& c) {
             EXPECT_EQ(c.window.x, 0);
             EXPECT_EQ(c.window.y, 0);
         }},
        {"WINDOWPOSX=Default\nWINDOWPOSY=-20",
         [](auto& c) {
             // Default is not a position word here and gives 0, not the centred 640 that holds
             // when the key is absent. A negative position is kept, unlike a negative size.
             EXPECT_EQ(c.window.x, 0);
             EXPECT_EQ(c.window.y, -20);
         }},
        {"WINSTYLE=default", [](auto& c) { EXPECT_EQ(c.window.style, 0x90CA0000u); }},
        {"WINSTYLE=WS_POPUP|WS_CAPTION", [](auto& c) { EXPECT_EQ(c.window.style, 0x90C00000u); }},
        {"WINSTYLE=WS_BORDER|WS_MINIMIZEBOX",
         [](auto& c) {
             // 0x10000000 (WS_VISIBLE) is present even when no name is known, as the case
             // WINSTYLE=nothing shows. WS_MINIMIZEBOX gives its own 0x20000, and also 0x20000000
             // (WS_MINIMIZE, a name contained in it) and 0x80000 (WS_SYSMENU).
             EXPECT_EQ(c.window.style, 0x10000000u | 0x800000 | 0x20000 | 0x20000000 | 0x80000);
         }},
        {"WINSTYLE=WS_SYSMENU", [](auto& c) { EXPECT_EQ(c.window.style, 0x10080000u); }},
        {"WINSTYLE=nothing", [](auto& c) { EXPECT_EQ(c.window.style, 0x10000000u); }},
        {"FULLSTYLE=DEFAULT", [](auto& c) { EXPECT_EQ(c.window.fullScreenStyle, 0x90CA0000u); }},
        {"FULLSTYLE=WS_POPUP|WS_CAPTION",
         [](auto& c) { EXPECT_EQ(c.window.fullScreenStyle, 0x90000000u); }},
        {"FULLSTYLE=WS_CAPTION", [](auto& c) { EXPECT_EQ(c.window.fullScreenStyle, 0x10000000u); }},
        {"WINDOWMENU=NO", [](auto& c) { EXPECT_TRUE(c.window.menu); }},
        {"WINDOWMENU=", [](auto& c) { EXPECT_FALSE(c.window.menu); }},
        {"DRAWFLAG=FLIP", [](auto& c) { EXPECT_EQ(c.drawFlags, 0x8u); }},
        {"DRAWFLAG=WINDOW|FULLSCREEN|VIDEOMEMORY|SYSTEMCURSOL",
         [](auto& c) { EXPECT_EQ(c.drawFlags, 0x17u); }},
        {"DRAWFLAG=flip", [](auto& c) { EXPECT_EQ(c.drawFlags, 0u); }},
        {"CONFIGFLAG=OTHERRUN|INITRUN",
         [](auto& c) {
             // OTHERRUN has a field of its own and leaves no bit in configFlags, so the exact
             // comparison below sees only the INITRUN bit.
             EXPECT_EQ(c.otherRun, 1);
             EXPECT_EQ(c.configFlags, 0x40000000u);
         }},
        {"CONFIGFLAG=UNACTIVERUN", [](auto& c) { EXPECT_EQ(c.configFlags, 0x20000000u); }},
        {"MENUFLAG=SETNAME", [](auto& c) { EXPECT_EQ(c.configFlags, 0x10u | 0x40 | 0x80); }},
        {"MENUFLAG=SETAUTO|READEDSKIP|VOICESKIP", [](auto& c) { EXPECT_EQ(c.configFlags, 0x20u); }},
        {"DEFAULT_SYSTEMCURSOL=yes", [](auto& c) { EXPECT_EQ(c.defaultSystemCursor, 1); }},
        {"DEFAULT_SYSTEMCURSOL=TRUE", [](auto& c) { EXPECT_EQ(c.defaultSystemCursor, 1); }},
        {"DEFAULT_SYSTEMCURSOL=NO", [](auto& c) { EXPECT_EQ(c.defaultSystemCursor, 0); }},
        {"DEFAULT_WINDOWMODE=FullScreen", [](auto& c) { EXPECT_EQ(c.screenMode, 2); }},
        {"DEFAULT_WINDOWMODE=WINDOW", [](auto& c) { EXPECT_EQ(c.screenMode, 1); }},
        {"DEFAULT_WINDOWMODE=anything", [](auto& c) { EXPECT_EQ(c.screenMode, 1); }},
        {"DEFAULT_USEBITCOUNT=15", [](auto& c) { EXPECT_EQ(c.bitCount, 24); }},
        {"DEFAULT_USEBITCOUNT=16", [](auto& c) { EXPECT_EQ(c.bitCount, 16); }},
        {"DEFAULT_USEBITCOUNT=32", [](auto& c) { EXPECT_EQ(c.bitCount, 32); }},
        {"DEFAULT_USEBITCOUNT=default", [](auto& c) { EXPECT_EQ(c.bitCount, 24); }},
        {"STARTSCRIPT=start.txt", [](auto& c) { EXPECT_EQ(text(c.startScript), "start.txt"); }},
        {"SAVEFILEKEY=abc",
         [](auto& c) {
             // A short key is filled up with zero bytes to the full 16.
             EXPECT_EQ(c.saveFileKey, (std::array<uint8_t, 16>{'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0}));
         }},
        {"SAVEFILEKEY=0123456789ABCDEFGHIJ",
         [](auto& c) {
             // A full key uses all 16 bytes and has no terminator, so the string is built from the
             // range and not from data().
             EXPECT_EQ(std::string(c.saveFileKey.begin(), c.saveFileKey.end()), "0123456789ABCDEF");
         }},
        {"DATADIRECTORY=Pics", [](auto& c) { EXPECT_EQ(text(c.dataDirectory), "Pics"); }},
    };
    // The configuration, tables and directory are new for each case. A load leaves a compiled file
    // in the game directory, and a later load there would read that file in place of the new text.
    for (const auto& c : cases) {
        // Adds the key lines to every failure message in this pass, since all cases share the same
        // assertion lines.
        SCOPED_TRACE(c.lines);
        test::ConfigFixture local;
        Configuration each;
        each.setDefaults(1920, 1080);
        ScriptTables eachTables;
        local.write("tovcfg.txt", std::string("#Config\n") + c.lines + "\n#ConfigEnd\n");
        // A load that fails ends the whole test, while the EXPECT checks inside a case let the
        // remaining cases run.
        ASSERT_EQ(loadConfiguration(each, eachTables), 1);
        c.check(each);
    }
}

// The 64-byte fields keep 63 bytes and a terminator, the registry key 255 and a terminator. A
// double-byte character that would straddle the cut is dropped whole.
TEST_F(ConfigText, LongValuesAreCutAtTheirFieldWithoutSplittingACharacter) {
    // Two single-byte letters put every double-byte character at an even offset. The text is 2 +
    // 40 * 2 = 82 bytes, and byte 63 would be the first half of a character, so the cut falls at
    // 62, after 30 whole characters.
    std::string wideUtf8 = "ab";
    for (int i = 0; i < 40; ++i) wideUtf8 += "あ";
    const std::string wide = sj(wideUtf8);
    const std::string longKey(300, 'k');
    ASSERT_EQ(loadKeys("SCRIPTTITLE=" + wide + "\nREGISTRYKEY=" + longKey +
                       "\nSTARTSCRIPT=" + std::string(100, 's')),
              1);
    EXPECT_EQ(text(config.scriptTitle), wide.substr(0, 62));  // 63 would split a character
    EXPECT_EQ(std::string(config.registryKey.data()), longKey.substr(0, 255));
    // With single-byte text the full 63 bytes are used, which shows that the shorter title above
    // is due to its characters and not to the field.
    EXPECT_EQ(text(config.startScript), std::string(63, 's'));
}

// Shows which text counts as key lines, observed through the title alone. An empty expected title
// means that the key was not found, which is no failure: the load still returns 1.
TEST_F(ConfigText, KeySectionRules) {
    struct Case {
        const char* file;
        const char* expectedTitle;
    };
    // The first of two equal keys wins, and keys before or after the section are ignored. A second
    // section in the same file is still read for a key the first one lacks, and it needs no
    // "#ConfigEnd".
    const std::vector<Case> cases = {
        {"#Config SCRIPTTITLE=same\n#ConfigEnd", ""},         // no line feed before the key
        {"#config\nSCRIPTTITLE=lower\n#configend", "lower"},  // directive words in any case
        {"#Config\nSCRIPTTITLE=one\nSCRIPTTITLE=two\n#ConfigEnd", "one"},
        {"#Config\n#ConfigEnd\nSCRIPTTITLE=after", "after"},
        {"SCRIPTTITLE=before\n#Config\n#ConfigEnd", ""},
        {"#Config\nSTARTSCRIPT=a\n#ConfigEnd\n#Config\nSCRIPTTITLE=second", "second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::ConfigFixture local;
        Configuration each;
        each.setDefaults(1920, 1080);
        ScriptTables eachTables;
        local.write("tovcfg.txt", c.file);
        ASSERT_EQ(loadConfiguration(each, eachTables), 1);
        EXPECT_EQ(text(each.scriptTitle), c.expectedTitle);
    }
}

// Calls readConfigFile directly, because loadConfiguration goes on to write the compiled file,
// which clears the section bit checked here.
TEST_F(ConfigText, SectionTextRunsThroughConfigEnd) {
    fixture.write("tovcfg.txt", "x#Config\nSCRIPTTITLE=t\n#ConfigEnd\nrest");
    ASSERT_EQ(readConfigFile(config, tables, "tovcfg.txt"), 1);
    // The kept text begins right behind "#Config" with its line feed, which the first key needs in
    // front of it, and ends with the closing directive. The x before and the rest after are left
    // out.
    EXPECT_EQ(config.configText, "\nSCRIPTTITLE=t\n#ConfigEnd");
    EXPECT_TRUE(config.configFlags & kConfigFlagSectionSeen);
}

TEST_F(ConfigText, CommentsAndBlanksAreCleanedBeforeKeysAreRead) {
    // The first comment also takes its line feed with it, but the one after "#Config" remains, so
    // SCRIPTTITLE is still found. Blanks before the key and around the equals sign are dropped.
    ASSERT_EQ(loadKeys("// a comment line\n  SCRIPTTITLE = Spaced Out // trailing\n"
                       "/* block */STARTSCRIPT=s.txt"),
              1);
    // The line comment took its line feed with it, so the next line joined the value.
    EXPECT_EQ(text(config.scriptTitle), "SpacedOutSTARTSCRIPT=s.txt");
    // STARTSCRIPT no longer follows a line feed, so it is not seen as a key and its field stays
    // empty.
    EXPECT_EQ(text(config.startScript), "");
}

// The define must act on the section and on the macro alike, and must remain in the tables after
// the load for later use.
TEST_F(ConfigText, DefinesAndMacrosOfTheConfigurationAreShared) {
    ASSERT_EQ(load("#Define(NAME,\"Big Game\")\n#Config\nSTARTSCRIPT=NAME\n#ConfigEnd\n"
                   "#Macro(hello)Hello NAME#EndMacro\n"),
              1);
    // The section first reads STARTSCRIPT="Big Game". The quotes protect the blank during cleaning
    // and are then dropped when the value is copied to its field.
    EXPECT_EQ(text(config.startScript), "Big Game");
    ASSERT_NE(tables.findMacro("hello"), nullptr);
    // In the macro body the quotes stay. The unquoted blank between Hello and NAME is removed, the
    // one inside the quotes is kept.
    EXPECT_EQ(tables.findMacro("hello")->body, "Hello\"Big Game\"");
    EXPECT_EQ(tables.findDefine("NAME")->value, "\"Big Game\"");
}

TEST_F(ConfigText, DefinedNamesAreReplacedEvenInsideKeyNames) {
    // Substitution is a plain byte search: a define named TITLE breaks the key SCRIPTTITLE.
    ASSERT_EQ(load("#Define(TITLE,x)\n#Config\nSCRIPTTITLE=t\n#ConfigEnd\n"), 1);
    // The line has become SCRIPTx=t, which matches no key. Unknown keys are passed over without
    // failing the load.
    EXPECT_EQ(text(config.scriptTitle), "");
}

TEST_F(ConfigText, ThePictureBudgetIsSettable) {
    // Read before anything is loaded, so this is the value set by setDefaults alone.
    EXPECT_EQ(config.maxPicturePixels, 0u) << "0: the engine's default";
    EXPECT_EQ(config.maxImageMemoryMiB, 0u);
    ASSERT_EQ(loadKeys("MAXPICTUREPIXELS=1000000\nMAXIMAGEMEMORY=64"), 1);
    EXPECT_EQ(config.maxPicturePixels, 1000000u);
    EXPECT_EQ(config.maxImageMemoryMiB, 64u);
}

// Included names are resolved from the directory of the configuration file: both files lie in
// Config and are named without it. Square and round brackets work alike, and a backslash separates
// directories.
TEST_F(ConfigText, IncludesAreReadAtTheirPlace) {
    fixture.write("Config/parts/keys.txt", "#Config\nSTARTSCRIPT=from_include\n#ConfigEnd");
    fixture.write("Config/defs.txt", "#Define(WHO,Taro)");
    ASSERT_EQ(load("#Include[defs.txt]\n#Include(parts\\keys.txt)\n#Macro(m)WHO#EndMacro",
                   "Config/tovcfg.txt"),
              1);
    EXPECT_EQ(text(config.startScript), "from_include");
    ASSERT_NE(tables.findMacro("m"), nullptr);
    // The define from defs.txt is already known when the macro of the main file is substituted, so
    // WHO becomes Taro.
    EXPECT_EQ(tables.findMacro("m")->body, "Taro");
    EXPECT_TRUE(fixture.messages().empty());
}

// The main file has its section before the include is reached, so the section of inc.txt is not
// used and its title never appears.
TEST_F(ConfigText, OnlyTheFirstSectionAcrossIncludesIsUsed) {
    fixture.write("inc.txt", "#Config\nSCRIPTTITLE=included\n#ConfigEnd");
    ASSERT_EQ(load("#Config\nSTARTSCRIPT=main\n#ConfigEnd\n#Include(inc.txt)"), 1);
    EXPECT_EQ(text(config.startScript), "main");
    EXPECT_EQ(text(config.scriptTitle), "");
}

// The section is cut out as a whole, so a directive inside it is plain text: inc.txt is not read
// and X stays undefined.
TEST_F(ConfigText, IncludesInsideTheSectionAreSkippedWithIt) {
    fixture.write("inc.txt", "#Define(X,1)");
    ASSERT_EQ(loadKeys("#Include(inc.txt)"), 1);
    EXPECT_EQ(tables.findDefine("X"), nullptr);
}

// An include that cannot be read costs one message only. The load still returns 1 and keeps the
// keys read before it.
TEST_F(ConfigText, FailingIncludesAreReported) {
    ASSERT_EQ(load("#Config\nSCRIPTTITLE=kept\n#ConfigEnd\n#Include(missing.txt)"), 1);
    EXPECT_EQ(text(config.scriptTitle), "kept");
    ASSERT_EQ(fixture.messages().size(), 1u);
    EXPECT_EQ(fixture.messages()[0],
              "Include Error\nIncludeファイル[missing.txt]の読み込みに失敗しました");
}

// "e\x81" is a link to a directory outside the game; a lead byte followed by '/' once hid it
// from the containment check, and the outside file was read as configuration text.
TEST_F(ConfigText, AnIncludeCannotReachOutsideThroughALink) {
    // A sibling of the game directory, named after it so that each fixture gets its own.
    const std::string outside =
        fixture.dir + "/../" + std::filesystem::path(fixture.dir).filename().string() + "_out";
    std::filesystem::create_directories(outside);
    {
        // The inner block ends the life of the file object before the load, so that the content is
        // written out by the time anything could read it.
        std::string body = "#Define(LEAKED,1)";
        auto file = platform::File::open(outside + "/passwd", platform::File::Mode::Write);
        ASSERT_TRUE(file);
        file->write(body.data(), body.size());
    }
    // 0x81 is a Shift-JIS lead byte, but '/' (0x2F) is no valid trail byte, so the slash has to
    // count as a separator when the path is examined.
    std::filesystem::create_directory_symlink(outside, fixture.dir + "/e\x81");
    ASSERT_EQ(load("#Config\nSCRIPTTITLE=kept\n#ConfigEnd\n#Include(e\x81/passwd)"), 1);
    EXPECT_EQ(tables.findDefine("LEAKED"), nullptr);
    EXPECT_EQ(fixture.messages().size(), 1u);
    // The target lies beside fixture.dir, not within it, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

// A directive without a bracketed name makes the whole load return 0, unlike a named file that
// cannot be read. No compiled file may be left behind, or the next load would use it.
TEST_F(ConfigText, IncludeWithoutANameFailsTheMainFile) {
    EXPECT_EQ(load("#Config\nSCRIPTTITLE=t\n#ConfigEnd\n#Include x"), 0);
    ASSERT_FALSE(fixture.messages().empty());
    EXPECT_EQ(fixture.messages().back(), "Include Error\nIncludeに引数[ファイル名]がありません。");
    EXPECT_FALSE(fixture.exists("tovcfg.ecf"));
}

// The chain is tovcfg.txt, a.txt, b.txt, A.TXT. The last is recognised as the open a.txt in spite
// of its case. Only that include fails: it gives one message for the refusal and one for the
// failure, and the define of a.txt stays.
TEST_F(ConfigText, IncludeCycleIsRefusedNamingTheFile) {
    fixture.write("a.txt", "#Define(DA,1)#Include(b.txt)");
    fixture.write("b.txt", "#Include(A.TXT)");
    ASSERT_EQ(load("#Config\nSTARTSCRIPT=s\n#ConfigEnd\n#Include(a.txt)"), 1);
    EXPECT_EQ(text(config.startScript), "s");
    EXPECT_EQ(define("DA"), "1");
    const auto messages = fixture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(
        messages[0],
        "Include Error\nIncludeファイル[A.TXT]が自分自身を読み込むため読み込みを中止しました。");
    EXPECT_EQ(messages[1], "Include Error\nIncludeファイル[A.TXT]の読み込みに失敗しました");
}

// Each of the three directives is refused where it stands and reading goes on behind it, so the
// section that follows still supplies its key.
TEST_F(ConfigText, FileIncludingItselfSeveralTimesStopsAtOnce) {
    ASSERT_EQ(load("#Include(tovcfg.txt)#Include(tovcfg.txt)#Include(tovcfg.txt)#Config\n"
                   "STARTSCRIPT=s\n"),
              1);
    EXPECT_EQ(text(config.startScript), "s");
    EXPECT_EQ(fixture.messages().size(), 6u);  // each refusal and its failure, three times
}

// f0.txt to f15.txt are read, 16 levels below the main file, and f16.txt is refused. Each file
// defines its name before including the next, so the defines show how far the reading went.
TEST_F(ConfigText, IncludeChainDeeperThanTheLimitIsCut) {
    for (int i = 0; i < 20; ++i) {
        fixture.write(
            "f" + std::to_string(i) + ".txt",
            "#Define(F" + std::to_string(i) + ",x)#Include(f" + std::to_string(i + 1) + ".txt)");
    }
    ASSERT_EQ(load("#Config\n#ConfigEnd\n#Include(f0.txt)"), 1);
    EXPECT_NE(tables.findDefine("F15"), nullptr);
    EXPECT_EQ(tables.findDefine("F16"), nullptr);
    const auto messages = fixture.messages();
    // One message for the refusal and one for the failed include in f15.txt. The files further out
    // count as read and add nothing.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(
        messages[0],
        "Include Error\nIncludeファイル[f16.txt]の入れ子が深すぎるため読み込みを中止しました。");
}

// d0.txt to d12.txt nest only 13 deep and form no cycle, so neither of those limits stops the
// reading. Only the number of files read can.
TEST_F(ConfigText, IncludesThatMultiplyStopAfterTheFileBudget) {
    // Each level includes the next twice: 2^12 reads without a budget.
    for (int i = 0; i < 12; ++i) {
        const std::string next = "#Include(d" + std::to_string(i + 1) + ".txt)";
        fixture.write("d" + std::to_string(i) + ".txt", next + next);
    }
    fixture.write("d12.txt", "#Define(LEAF,1)");
    ASSERT_EQ(load("#Config\n#ConfigEnd\n#Include(d0.txt)"), 1);
    // The first descent goes straight from d0.txt to d12.txt, so the leaf is read long before the
    // budget runs out.
    EXPECT_EQ(define("LEAF"), "1");
    const auto messages = fixture.messages();
    // A single message, although many includes are still waiting at every level when the reading
    // stops.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Include Error\nIncludeファイルが多すぎるため[d12.txt]から読み込みを中止しました。");
}

// With two files present, the one in the config directory wins over the one in the base directory.
// File and directory names are matched in any case.
TEST_F(ConfigText, WhereTheFileIsFound) {
    fixture.write("tovcfg.txt", "#Config\nSCRIPTTITLE=base\n");
    fixture.write("config/TOVCFG.TXT", "#Config\nSCRIPTTITLE=sub\n");
    ASSERT_EQ(loadConfiguration(config, tables), 1);
    EXPECT_EQ(text(config.scriptTitle), "sub");
    // The file came from config/, yet the current directory must be the base again afterwards.
    EXPECT_EQ(host().currentDirectory, "");

    // The second load looks in the empty directory of this new fixture, although the first fixture
    // is still alive.
    test::ConfigFixture empty;
    Configuration none;
    none.setDefaults(1920, 1080);
    ScriptTables noTables;
    EXPECT_EQ(loadConfiguration(none, noTables), 0);
    EXPECT_TRUE(empty.messages().empty());  // a missing file shows nothing
}

// Quotes go only when the value both starts and ends with one and has at least two characters, so
// a lone quote stays. A size of 4 keeps three characters and the terminator.
TEST_F(ConfigText, CopyValueDropsSurroundingQuotesOnly) {
    struct Case {
        std::string value;
        size_t size;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\"quoted\"", 256, "quoted"},
        {"\"half", 256, "\"half"},
        {"\"", 256, "\""},
        {"\"\"", 256, ""},
        {"abcdef", 4, "abc"},
        {"plain", 256, "plain"},
    };
    for (const auto& c : cases) {
        char buffer[256];
        // Filled with a non-zero byte, so that any zero found below was written by copyValue.
        std::memset(buffer, 'x', sizeof buffer);
        copyValue(buffer, c.size, c.value.data(), c.value.size());
        EXPECT_EQ(std::string(buffer), c.expected) << c.value;
        EXPECT_EQ(buffer[c.size - 1], 0) << c.value;  // the whole buffer was zeroed
    }
}

}  // namespace
}  // namespace tov
