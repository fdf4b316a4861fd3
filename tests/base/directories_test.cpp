// Tests of the current directory: selecting, creating, restoring and resolving against it.
#include "base/directories.h"

#include <gtest/gtest.h>

#include "base/host.h"
#include "support/text_fixture.h"

namespace tov {
namespace {

using test::TextFixture;
using test::toSjis;

TEST(Directories, SelectsExistingDirectoriesWithoutRegardToCase) {
    TextFixture fx;
    fx.makeDir("Save/Slot");
    fx.write("Save/Slot/Save001.dat", "data");
    EXPECT_EQ(selectSubdirectory("save\\SLOT", 0), 1);
    EXPECT_EQ(host().currentDirectory, "save\\SLOT");
    platform::Resolved r = resolveInCurrent("SAVE001.DAT", true);
    ASSERT_EQ(r.error, platform::PathError::None);
    EXPECT_EQ(r.path, fx.dir + "/Save/Slot/Save001.dat");
    // Selection is relative to the base, not to the current directory.
    EXPECT_EQ(selectSubdirectory("Save/", 0), 1);
    EXPECT_EQ(host().currentDirectory, "Save");
    restoreBaseDirectory();
    EXPECT_EQ(host().currentDirectory, "");
    EXPECT_EQ(resolveInCurrent("Save", true).path, fx.dir + "/Save");
}

TEST(Directories, RefusalsLeaveTheCurrentDirectory) {
    TextFixture fx;
    fx.makeDir("Data");
    fx.write("file", "x");
    ASSERT_EQ(selectSubdirectory("Data", 0), 1);
    EXPECT_EQ(selectSubdirectory("Missing", 0), 0);
    EXPECT_EQ(host().currentDirectory, "Data");
    const char* refused[] = {"file", "..\\outside", "Data\\..\\..\\x", "\\abs", "C:\\x", "/tmp"};
    for (const char* name : refused) {
        EXPECT_EQ(selectSubdirectory(name, 0), 0) << name;
        EXPECT_EQ(selectSubdirectory(name, 1), 0) << name;
        EXPECT_EQ(host().currentDirectory, "Data") << name;
    }
    EXPECT_EQ(selectSubdirectory(nullptr, 1), 0);
    EXPECT_FALSE(fx.exists("outside"));
    EXPECT_FALSE(fx.exists("../outside"));
    EXPECT_EQ(resolveInCurrent(nullptr, false).error, platform::PathError::Invalid);
    EXPECT_EQ(resolveInCurrent("..\\x", false).error, platform::PathError::Outside);
}

TEST(Directories, CreateMakesEveryMissingLevel) {
    TextFixture fx;
    fx.makeDir("A");
    EXPECT_EQ(selectSubdirectory("a\\b\\c", 1), 1);
    EXPECT_TRUE(fx.isDir("A/b/c"));  // the existing level is reused whatever its case
    EXPECT_FALSE(fx.exists("a"));
    EXPECT_EQ(host().currentDirectory, "a\\b\\c");
    // A Shift-JIS name whose trail byte is 0x5C ("表") is one component, not two.
    std::string name = toSjis("表示");
    EXPECT_EQ(selectSubdirectory(name.c_str(), 1), 1);
    EXPECT_TRUE(fx.isDir("表示"));
}

TEST(Directories, CreateDirectoryLevels) {
    TextFixture fx;
    fx.makeDir("Data");
    fx.write("Data/plain", "x");
    EXPECT_EQ(createDirectoryLevels("Data", "x\\y\\z"), 1);
    EXPECT_TRUE(fx.isDir("Data/x/y"));
    EXPECT_FALSE(fx.exists("Data/x/y/z"));  // no trailing separator: not created
    EXPECT_EQ(createDirectoryLevels("", "p//q/"), 1);
    EXPECT_TRUE(fx.isDir("p/q"));
    EXPECT_EQ(createDirectoryLevels("Data", "plain\\sub\\"), 0);  // a file is in the way
    EXPECT_EQ(createDirectoryLevels("", "\\root\\"), 0);
    EXPECT_EQ(createDirectoryLevels("", "..\\up\\"), 0);
    EXPECT_EQ(createDirectoryLevels("", nullptr), 0);
    EXPECT_EQ(createDirectoryLevels("", "nothing"), 1);
}

}  // namespace
}  // namespace tov
