// Tests of plug-in discovery: which files count as modules, and the first-match search.
#include "plugin/discovery.h"

#include <gtest/gtest.h>

#include "base/host.h"
#include "base/name_table.h"
#include "plugin/abi.h"
#include "plugin_modules.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using test::PluginFixture;
using test::testModule;

// Writes small plug-in directories through PluginFixture, checks what listModuleFiles reports,
// then hands that list to findModule and checks which library comes back. The order of the listing
// decides which module wins the search, so a change to the sorting also changes which plug-in is
// loaded. Listing has a side effect too: it moves the host's current directory. Name comparison
// and the cut to a 64-byte field need no files and are tested without a fixture.
std::vector<std::string> fileNames(const ModuleList& list) {
    std::vector<std::string> names;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is kept whole.
    for (const std::string& file : list.files) names.push_back(file.substr(file.rfind('/') + 1));
    return names;
}

TEST(Discovery, ListsTdlFilesOfTheDllDirectoryInNameOrder) {
    PluginFixture game(false);
    // b is written before A, so the expected order cannot come from the order of creation. The
    // upper-case extension must count as well.
    game.write("dll/b.tdl", "x");
    game.write("dll/A.TDL", "x");
    game.write("dll/c.dll", "x");
    game.write("dll/tdl", "x");
    game.write("dll/sub.tdl/inner.tdl", "x");  // a directory named like a module is no module
    game.write("other.tdl", "x");
    const ModuleList list = listModuleFiles();
    EXPECT_TRUE(list.directoryFound);
    EXPECT_EQ(fileNames(list), (std::vector<std::string>{"A.TDL", "b.tdl"}));
    // As the original, the current directory is left at the plug-in directory.
    EXPECT_EQ(compareNames(host().currentDirectory.c_str(), "DLL"), 0);
}

TEST(Discovery, MissingDirectoryGivesAnEmptyListAndCreatesNothing) {
    PluginFixture game(false);
    const ModuleList list = listModuleFiles();
    EXPECT_FALSE(list.directoryFound);
    EXPECT_TRUE(list.files.empty());
    EXPECT_FALSE(platform::isDirectory(game.dir + "/DLL"));
    EXPECT_EQ(host().currentDirectory, "");
}

TEST(Discovery, NamesCompareByKind) {
    struct Case {
        // May be null, as in the last row, which is why the failure message below substitutes a
        // text for it.
        const char* answered;
        const char* wanted;
        NameMatch match;
        bool equal;
    };
    const Case cases[] = {
        {"DirectDraw", "directdraw", NameMatch::CompareNames, true},
        {"DirectDraw", "DirectDraw2", NameMatch::CompareNames, false},
        {"DIRECTINPUT", "DirectInput", NameMatch::NoCase, true},
        {"Effect", "Effects", NameMatch::NoCase, false},
        {nullptr, "Effect", NameMatch::NoCase, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moduleNameMatches(c.answered, c.wanted, c.match), c.equal)
            << (c.answered ? c.answered : "(null)") << " vs " << c.wanted;
}

TEST(Discovery, FirstFittingModuleWinsAndTheOthersAreSkipped) {
    PluginFixture game(false);
    // In enumeration order: not a library, no GetDllName, no Blt, then two that fit.
    game.write("DLL/0_junk.tdl", "this is not a shared library");
    game.installModule(testModule("draw_nameless"), "1_nameless.tdl");
    game.installModule(testModule("draw_no_blt"), "2_noblt.tdl");
    game.installModule(testModule("draw_upper"), "3_upper.tdl");
    game.installModule(testModule("draw_first"), "4_first.tdl");
    FoundModule found;
    ASSERT_TRUE(findModule(listModuleFiles(), "testdraw", NameMatch::CompareNames,
                           abi::kDrawExports, abi::kDrawExportCount, &found));
    // Id 2 is draw_upper. draw_first fits as well but sorts later under its file name, so the
    // position in the list decides.
    EXPECT_EQ(test::moduleId(found.library.get()), 2);
    EXPECT_NE(found.file.find("3_upper.tdl"), std::string::npos);
    ASSERT_EQ(found.symbols.size(), abi::kDrawExportCount);
    for (void* symbol : found.symbols) EXPECT_NE(symbol, nullptr);

    FoundModule none;
    EXPECT_FALSE(findModule(listModuleFiles(), "OtherDraw", NameMatch::CompareNames,
                            abi::kDrawExports, abi::kDrawExportCount, &none));
    EXPECT_EQ(none.library, nullptr);
}

TEST(Discovery, NamesAreCutToTheFieldWithoutSplittingACharacter) {
    // Left uninitialised on purpose: the null copy must itself write the terminator that the next
    // check relies on.
    char field[64];
    copyName64(field, nullptr);
    EXPECT_STREQ(field, "");
    std::string longName(62, 'a');
    longName += "\x82\xa0";  // a double-byte character that would straddle byte 63
    // The field holds 63 bytes and a terminator. The lead byte sits at index 62 and the trail byte
    // at 63, so a plain cut would keep half a character; both bytes go.
    copyName64(field, longName.c_str());
    EXPECT_EQ(std::string(field), std::string(62, 'a'));
    copyName64(field, "Default");
    EXPECT_STREQ(field, "Default");
}

}  // namespace
}  // namespace tov
