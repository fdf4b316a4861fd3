// The authors' lint on a fixture game with one mistake of each kind, and on a clean game.
#include "script/game_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/host.h"
#include "support/core_game.h"
#include "support/data_archive.h"

namespace tov {
namespace {

using test::CoreGame;

// Builds small games in a folder, runs checkGame() on it and compares the findings with the full
// list expected. lines() turns each finding into "file:line: message", so a missing, additional or
// reordered finding fails the test just as a changed message does. A game can be altered and
// checked again, since each call of checkGame() returns a new result for the files as they then
// are. formatFindings() serves only to print the findings when a comparison fails.
std::vector<std::string> lines(const GameCheck& check) {
    std::vector<std::string> out;
    for (const CheckFinding& f : check.findings)
        out.push_back(f.file + ":" + std::to_string(f.line) + ": " + f.message);
    return out;
}

TEST(GameCheck, EachKindOfMistakeIsReportedWithItsLine) {
    // Each literal holds one script line ending in \n, and the numbers in the comments are those
    // script lines; a line inserted here shifts every expected number after it. Some lines must
    // stay without a finding: the unknown command inside the comment, and Greet, whose macro is
    // defined in other.txt.
    CoreGame game(
        "#Define(HERO,\"太郎\")\n"
        "#Start\n"
        "#SceneName(top)\n"
        "#SetNumber(a=1)\n"
        "#Jump(top)\n"
        "#Jump(nowhere)\n"                                          // 6: no such scene
        "#Bogus(1)\n"                                               // 7: unknown command
        "#SetSprPos(bg,1)\n"                                        // 8: too few arguments
        "#RandomNumber(r,1,2)\n"                                    // 9: too many arguments
        "#SetSprite(bg,,FORWORD,0,0,missing.bmp,Default,DISPON)\n"  // 10: no such picture
        "#SetSprite(ok,,FORWORD,0,0,here.bmp,Default,DISPON)\n"
        "#Sound(nosuch.wav)\n"  // 12: no such sound
        "/* #Bogus(in a comment)\n"
        "   is no mistake */\n"
        "#Jump(other.txt)\n"
        "#Greet(x)\n"
        "#Greeet\n"          // 17: unknown macro
        "#Jump(gone.txt)\n"  // 18: no such script
        "#Page\n"
        "#Text \"open\n"      // 20: unclosed quote
        "#SetNumber(b=2\n");  // 21: the bracket is never closed
    // A jump to a variable's value is known only when it runs: no finding.
    game.script("other.txt",
                "#Macro(Greet)\n#SetNumber(g=1)\n#EndMacro\n#Start\n#SetNumber(next=\"top\")\n"
                "#Jump(next)\n#End\n");
    game.file("SCRIPT/bytes.txt", "#Start\n\xff\xfe\n#End\n");  // 2: not Shift-JIS
    game.bitmap("DATA/here.bmp", 2, 2, 0xFFFFFF);
    game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + game.title +
                                "\nCONFIGFLAG=OTHERRUN\nDATADIRECTORY=DATA\nSTARTSCRIPT=start.txt"
                                "\n#ConfigEnd\n");

    const GameCheck check = checkGame(game.dir());
    ASSERT_TRUE(check.gameFound);
    // start.txt, other.txt and bytes.txt; the count includes other.txt, which has no finding.
    EXPECT_EQ(check.scriptsChecked, 3);
    // The order is part of the check: files by name, so bytes.txt comes before start.txt, and
    // within a file by line number as a number, 9 before 10.
    const std::vector<std::string> want = {
        "SCRIPT/bytes.txt:2: byte 0xFF is not Shift-JIS",
        "SCRIPT/start.txt:6: scene \"nowhere\" not found (no scene of that name in this script "
        "and no script file of that name)",
        "SCRIPT/start.txt:7: unknown command or macro \"#Bogus\" (it is shown as text)",
        "SCRIPT/start.txt:8: #SetSprPos takes at least 3 arguments (sprite, x, y), 2 given",
        "SCRIPT/start.txt:9: #RandomNumber takes at most 2 arguments (variable, range), 3 given",
        "SCRIPT/start.txt:10: cannot find picture \"missing.bmp\" (no archive holds it and it is "
        "not in DATA)",
        "SCRIPT/start.txt:12: cannot find sound \"nosuch.wav\" (no archive holds it and it is "
        "not in SOUND)",
        "SCRIPT/start.txt:17: unknown command or macro \"#Greeet\" (it is shown as text)",
        "SCRIPT/start.txt:18: scene \"gone.txt\" not found (no scene of that name in this script "
        "and no script file of that name)",
        "SCRIPT/start.txt:20: unclosed quote",
        "SCRIPT/start.txt:21: bracket never closed",
    };
    EXPECT_EQ(lines(check), want) << formatFindings(check);
}

TEST(GameCheck, ConfigurationAndArchivedScriptsAreChecked) {
    CoreGame game("#Start\n#End\n");
    // The start script now is first.txt, which exists in the archive alone, so its finding can
    // appear only if archived scripts are read.
    game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + game.title +
                                "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=first.txt\n#ConfigEnd\n");
    test::TestArchive archive;
    archive.addScript("first.txt", "", "#Start\n#Jump(second.txt)\n");
    // The length is passed along because archive bytes may contain zeros, at which a string built
    // from the pointer alone would end.
    game.file("data.tov", std::string(reinterpret_cast<const char*>(archive.bytes().data()),
                                      archive.bytes().size()));
    GameCheck check = checkGame(game.dir());
    EXPECT_EQ(lines(check),
              std::vector<std::string>{
                  "data.tov:first.txt:2: scene \"second.txt\" not found (no scene of that name in "
                  "this script and no script file of that name)"})
        << formatFindings(check);

    // STARTSCRIPT stands on the third line of this text, hence tovcfg.txt:3 in the finding below.
    game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=x\nSTARTSCRIPT=none.txt\n#ConfigEnd\n");
    // With this file the jump in the archived first.txt finds its target, so the earlier finding
    // has to disappear and leave the one about the configuration.
    game.script("second.txt", "#Start\n#End\n");
    check = checkGame(game.dir());
    EXPECT_EQ(lines(check), std::vector<std::string>{"tovcfg.txt:3: start script \"none.txt\" not "
                                                     "found (not in SCRIPT nor in an archive)"})
        << formatFindings(check);

    // A folder that does not exist is reported through gameFound.
    EXPECT_FALSE(checkGame(game.path("missing")).gameFound);
}

TEST(GameCheck, TheDemoIsClean) {
    // TOV_SOURCE_DIR has to come from the build as a string literal; the test reads the demo in
    // the source tree itself.
    const GameCheck check = checkGame(std::string(TOV_SOURCE_DIR) + "/examples/demo");
    EXPECT_TRUE(check.findings.empty()) << formatFindings(check);
    // The count guards against an empty list that merely means nothing was read; it must be raised
    // when the demo gains a script.
    EXPECT_EQ(check.scriptsChecked, 1);
}

}  // namespace
}  // namespace tov
