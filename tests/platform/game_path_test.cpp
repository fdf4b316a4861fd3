// Tests of the resolution of game names to host paths: case, separators, spellings, refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/platform_temp_dir.h"

namespace tov::platform {
namespace {

using test::PlatformTempDir;
namespace fs = std::filesystem;

// A game directory with UTF-8 and raw Shift-JIS names and links inside and outside it.
struct GameTree {
    PlatformTempDir root;
    PlatformTempDir outside;
    GameTree() {
        root.write("SCRIPT/start.txt");
        root.write("Data/Image.BMP");
        root.write("セーブ/表.dat");  // UTF-8 names on disk
        root.write("ソフト/a.txt");   // its Shift-JIS spelling has a 0x5C second byte
        root.write("\x95\x5C.txt");   // a raw Shift-JIS name on disk ("表.txt")
        root.write("\x83\x61.txt");   // raw Shift-JIS, second byte 'a'
        root.write("あ/x.txt");
        outside.write("secret.txt");
        fs::create_directory_symlink(outside.path(), root.path() + "/link_out");
        fs::create_directory_symlink(root.path() + "/SCRIPT", root.path() + "/link_in");
        fs::create_symlink(outside.path() + "/secret.txt", root.path() + "/secret_link.txt");
        fs::create_symlink(outside.path() + "/planted.txt", root.path() + "/dangling.txt");
    }
};

struct Case {
    const char* dir;
    std::string name;
    bool mustExist;
    PathError error;
    const char* expected;  // below the root, when error is None
};

TEST(GamePath, ResolvesAndRefusesAsGamesNeed) {
    GameTree tree;
    const Case cases[] = {
        {"", "script\\START.TXT", true, PathError::None, "SCRIPT/start.txt"},
        {"", "Script/start.txt", true, PathError::None, "SCRIPT/start.txt"},
        {"script", "start.txt", true, PathError::None, "SCRIPT/start.txt"},
        {"", ".\\SCRIPT\\\\start.txt", true, PathError::None, "SCRIPT/start.txt"},
        {"DATA\\", "image.bmp", true, PathError::None, "Data/Image.BMP"},
        {"", "\x83\x5A\x81\x5B\x83\x75\\\x95\x5C.DAT", true, PathError::None, "セーブ/表.dat"},
        {"", "\x83\x5C\x83\x74\x83\x67\\A.TXT", true, PathError::None, "ソフト/a.txt"},
        {"", "\x95\x5C.txt", true, PathError::None, "\x95\x5C.txt"},
        {"", "表.TXT", true, PathError::None, "\x95\x5C.txt"},  // UTF-8 finds raw Shift-JIS
        {"", "あ\\x.txt", true, PathError::None, "あ/x.txt"},   // UTF-8 split on byte values
        {"", "link_in\\start.txt", true, PathError::None, "link_in/start.txt"},
        {"", "", true, PathError::None, ""},
        {"", "SCRIPT", true, PathError::None, "SCRIPT"},
        // Creating: an existing file keeps its spelling, a new one takes the UTF-8 spelling.
        {"", "script\\START.TXT", false, PathError::None, "SCRIPT/start.txt"},
        {"", "SCRIPT\\new.txt", false, PathError::None, "SCRIPT/new.txt"},
        {"", "\x83\x5A\x81\x5B\x83\x75\\\x90\x56.dat", false, PathError::None, "セーブ/新.dat"},
        // Not found.
        {"", "missing.txt", true, PathError::NotFound, nullptr},
        {"", "missing\\x.txt", false, PathError::NotFound, nullptr},
        {"", "SCRIPT\\start.txt\\x", true, PathError::NotFound, nullptr},
        {"", "\x83\x41.txt", true, PathError::NotFound, nullptr},  // second bytes never fold
        // Refused.
        {"", "..\\x", true, PathError::Outside, nullptr},
        {"", "SCRIPT/../SCRIPT/start.txt", true, PathError::Outside, nullptr},
        {"SCRIPT", "..", true, PathError::Outside, nullptr},
        {"..", "x", true, PathError::Outside, nullptr},
        {"", "/etc/passwd", true, PathError::Outside, nullptr},
        {"", "\\SCRIPT\\start.txt", true, PathError::Outside, nullptr},
        {"", "\\\\server\\share\\x", true, PathError::Outside, nullptr},
        {"", "C:\\SCRIPT\\start.txt", true, PathError::Outside, nullptr},
        {"", "c:start.txt", true, PathError::Outside, nullptr},
        {"", "link_out\\secret.txt", true, PathError::Outside, nullptr},
        {"", "link_out\\new.txt", false, PathError::Outside, nullptr},
        {"", "secret_link.txt", true, PathError::Outside, nullptr},
        {"", "DANGLING.txt", true, PathError::NotFound, nullptr},
        {"", "dangling.txt", false, PathError::Outside, nullptr},  // would create outside
        {"", "SCRIPT\\a:b", true, PathError::Invalid, nullptr},
        {"", std::string("SCRIPT\\start.txt\0x", 18), true, PathError::Invalid, nullptr},
    };
    for (const Case& c : cases) {
        Resolved r = resolveGamePath(tree.root.path(), c.dir, c.name, c.mustExist);
        SCOPED_TRACE(std::string("dir \"") + c.dir + "\" name \"" + c.name + "\"");
        EXPECT_EQ(r.error, c.error);
        if (c.error == PathError::None) {
            std::string want = tree.root.path() + (*c.expected ? "/" : "") + c.expected;
            EXPECT_EQ(r.path, want);
        } else {
            EXPECT_TRUE(r.path.empty());
        }
    }
}

// Every way a game name might reach outside the game directory, each one refused. The links
// named "\x81" and "e\x81" are a lead byte and then nothing it can pair with: a name holding one
// followed by '/' once counted as one component and so walked through the link unchecked.
TEST(GamePath, NoNameLeavesTheRoot) {
    PlatformTempDir root;
    PlatformTempDir outside;
    outside.write("start.txt");
    outside.write("deep/start.txt");
    root.write("SCRIPT/start.txt");
    root.write("a/b/c/inside.txt");
    const std::string out = outside.path();
    fs::create_directory_symlink(out, root.path() + "/SCRIPT/\x81");
    fs::create_directory_symlink(out, root.path() + "/e\x81");
    fs::create_directory_symlink(out, root.path() + "/top");
    fs::create_directory_symlink(out, root.path() + "/a/b/mid");
    fs::create_directory_symlink(out, root.path() + "/a/b/c/deep");
    fs::create_directory_symlink(root.path() + "/a", root.path() + "/a/b/up");  // stays inside
    fs::create_directory_symlink(out, root.path() + "/a/hop");  // a link on the way to a link
    fs::create_directory_symlink(root.path() + "/a/hop", root.path() + "/via");
    fs::create_symlink(root.path() + "/loop2", root.path() + "/loop1");
    fs::create_symlink(root.path() + "/loop1", root.path() + "/loop2");

    const std::pair<std::string, std::string> attempts[] = {
        {"SCRIPT", "\x81/start.txt"},  // lead byte + '/'
        {"", "SCRIPT\\\x81/start.txt"},
        {"", "e\x81/start.txt"},
        {"e\x81", "start.txt"},
        {"", "e\x81/deep/start.txt"},
        {"", "..\\start.txt"},
        {"SCRIPT", "..\\..\\start.txt"},
        {"", "\x81..\\start.txt"},        // a lead byte cannot swallow a separator
        {"", "SCRIPT\\\x81\\..\\..\\x"},  // lead byte + '\' and a later ".."
        {"", out + "/start.txt"},         // absolute
        {"", "\\start.txt"},
        {"", "C:\\start.txt"},                 // drive
        {"", "\\\\server\\share\\start.txt"},  // UNC
        {"", "top/start.txt"},                 // links at every depth
        {"", "a/b/mid/start.txt"},
        {"", "a\\b\\c\\deep\\start.txt"},
        {"", "a/b/c/deep/deep/start.txt"},
        {"", "a/b/up/hop/start.txt"},
        {"", "via/start.txt"},
        {"", "top"},
        {"", "loop1"},  // a link loop
        {"", "loop1/x"},
    };
    for (const auto& [dir, name] : attempts) {
        SCOPED_TRACE("dir \"" + dir + "\" name \"" + name + "\"");
        for (bool mustExist : {true, false}) {
            Resolved r = resolveGamePath(root.path(), dir, name, mustExist);
            EXPECT_NE(r.error, PathError::None) << r.path;
            EXPECT_TRUE(r.path.empty());
        }
    }
    // Links that stay inside still work, and a lone lead byte is a name of its own.
    EXPECT_EQ(resolveGamePath(root.path(), "", "a/b/up/b/c/inside.txt").path,
              root.path() + "/a/b/up/b/c/inside.txt");
    root.write("\x81");
    EXPECT_EQ(resolveGamePath(root.path(), "", "\x81").path, root.path() + "/\x81");
}

TEST(GamePath, MissingRootIsNotFound) {
    PlatformTempDir dir;
    EXPECT_EQ(resolveGamePath(dir.path() + "/none", "", "x", false).error, PathError::NotFound);
    EXPECT_EQ(resolveGamePath(dir.write("file"), "", "x", false).error, PathError::NotFound);
}

TEST(GamePath, SeesFilesCreatedAfterAListingWasCached) {
    GameTree tree;
    // "start.TXT" is not the exact spelling, so the listing of SCRIPT is read and cached.
    ASSERT_EQ(resolveGamePath(tree.root.path(), "", "SCRIPT\\start.TXT").error, PathError::None);
    EXPECT_EQ(resolveGamePath(tree.root.path(), "", "SCRIPT\\LATER.TXT").error,
              PathError::NotFound);
    tree.root.write("SCRIPT/later.txt");  // by another program
    EXPECT_EQ(resolveGamePath(tree.root.path(), "", "SCRIPT\\LATER.TXT").path,
              tree.root.path() + "/SCRIPT/later.txt");
    ASSERT_TRUE(writeFileAtomic(tree.root.path() + "/SCRIPT/Mine.dat", "m", 1));
    EXPECT_EQ(resolveGamePath(tree.root.path(), "", "script\\MINE.DAT").path,
              tree.root.path() + "/SCRIPT/Mine.dat");
    ASSERT_TRUE(removeFile(tree.root.path() + "/SCRIPT/Mine.dat"));
    EXPECT_EQ(resolveGamePath(tree.root.path(), "", "script\\MINE.DAT").error, PathError::NotFound);
}

TEST(GamePath, ManyLookUpsStayCorrect) {
    PlatformTempDir dir;
    for (int i = 0; i < 300; ++i) dir.write("SOUND/Voice" + std::to_string(i) + ".wav");
    for (int i = 0; i < 300; ++i) {
        Resolved r = resolveGamePath(dir.path(), "sound", "VOICE" + std::to_string(i) + ".WAV");
        ASSERT_EQ(r.error, PathError::None) << i;
        EXPECT_EQ(r.path, dir.path() + "/SOUND/Voice" + std::to_string(i) + ".wav");
    }
}

TEST(GamePath, JoinUsesBackslashOnce) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "a.txt", "a.txt"},
        {"SCRIPT", "a.txt", "SCRIPT\\a.txt"},
        {"SCRIPT\\", "a.txt", "SCRIPT\\a.txt"},
        {"dir/", "a.txt", "dir/a.txt"},
        {"\x83\x5C", "a.txt", "\x83\x5C\\a.txt"},  // 0x5C there is a second byte
        {"d", "", "d"},
    };
    for (const auto& [dir, name, joined] : cases) EXPECT_EQ(joinGamePath(dir, name), joined);
}

}  // namespace
}  // namespace tov::platform
