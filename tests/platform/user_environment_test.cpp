// Tests of the user's environment: directories, instance locks, the settings store, libraries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "support/platform_temp_dir.h"

namespace tov::platform {
namespace {

using test::PlatformTempDir;

// Sets an environment variable for the life of the object.
struct ScopedVariable {
    std::string name;
    std::optional<std::string> previous;
    ScopedVariable(const char* variable, const char* value) : name(variable) {
        previous = environment(variable);
        if (value)
            setenv(variable, value, 1);
        else
            unsetenv(variable);
    }
    ~ScopedVariable() {
        if (previous)
            setenv(name.c_str(), previous->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(Environment, ReadsVariables) {
    ScopedVariable set("TOV_TEST_VARIABLE", "value 1");
    EXPECT_EQ(environment("TOV_TEST_VARIABLE"), "value 1");
    ScopedVariable unset("TOV_TEST_VARIABLE", nullptr);
    EXPECT_EQ(environment("TOV_TEST_VARIABLE"), std::nullopt);
    EXPECT_EQ(environment(nullptr), std::nullopt);
}

TEST(Environment, ConfigDirectoryFollowsXdgAndFallsBackToHome) {
    PlatformTempDir dir;
    {
        ScopedVariable xdg("XDG_CONFIG_HOME", (dir.path() + "/xdg").c_str());
        EXPECT_EQ(userConfigDirectory(), dir.path() + "/xdg/tov");
        EXPECT_TRUE(isDirectory(dir.path() + "/xdg/tov"));
    }
    ScopedVariable home("HOME", dir.path().c_str());
    for (const char* ignored : {static_cast<const char*>(nullptr), "relative/path"}) {
        ScopedVariable xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(userConfigDirectory(), dir.path() + "/.config/tov");
    }
}

TEST(Environment, RuntimeDirectoryIsXdgOrPrivate) {
    PlatformTempDir dir;
    {
        ScopedVariable xdg("XDG_RUNTIME_DIR", dir.path().c_str());
        EXPECT_EQ(userRuntimeDirectory(), dir.path());
    }
    ScopedVariable xdg("XDG_RUNTIME_DIR", nullptr);
    std::string runtime = userRuntimeDirectory();
    ASSERT_TRUE(isDirectory(runtime));
    auto perms = std::filesystem::status(runtime).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(InstanceLock, ExcludesASecondHolderUntilReleased) {
    PlatformTempDir dir;
    ScopedVariable xdg("XDG_RUNTIME_DIR", dir.path().c_str());
    // A Shift-JIS title with separators must still make one file-safe lock name.
    const std::string name = "\x83\x65\x83\x58\x83\x67/..\\game";
    auto first = InstanceLock::acquire(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::acquire(name));
    auto other = InstanceLock::acquire("another game");
    EXPECT_TRUE(other);
    for (const auto& entry : listDirectory(dir.path()))
        EXPECT_EQ(entry.name.find('/'), std::string::npos);
    EXPECT_EQ(listDirectory(dir.path()).size(), 2u);
    first.reset();
    EXPECT_TRUE(InstanceLock::acquire(name));
    // Names that differ only in the bytes that had to be escaped stay distinct locks.
    auto a = InstanceLock::acquire("a b");
    auto b = InstanceLock::acquire("a_b");
    EXPECT_TRUE(a && b);
    // A very long name is shortened but still locks.
    std::string longName(1000, 'n');
    auto longLock = InstanceLock::acquire(longName);
    EXPECT_TRUE(longLock);
    EXPECT_FALSE(InstanceLock::acquire(longName));
}

TEST(Settings, RoundTripCaseBlindKeysAndOtherLinesKept) {
    PlatformTempDir dir;
    std::string file = dir.path() + "/sub/registry.txt";
    setSettingsFile(file);
    EXPECT_EQ(readSetting("SoftWare\\tovengine\\InstallCheck"), std::nullopt);
    EXPECT_TRUE(writeSetting("SoftWare\\tovengine\\InstallCheck", 1));
    // Shift-JIS bytes, '=' and '%' in keys survive the text form.
    const std::string odd = "SoftWare\\\x83\x5C\x83\x74\x83\x67=%\\Value";
    EXPECT_TRUE(writeSetting(odd, 0xFFFFFFFFu));
    EXPECT_EQ(readSetting("software\\TOVENGINE\\installcheck"), 1u);
    EXPECT_EQ(readSetting(odd), 0xFFFFFFFFu);
    EXPECT_TRUE(writeSetting("SOFTWARE\\tovengine\\InstallCheck", 7));
    EXPECT_EQ(readSetting("SoftWare\\tovengine\\InstallCheck"), 7u);
    EXPECT_FALSE(writeSetting("", 1));

    // A damaged or foreign line is neither read as a value nor lost by the next write.
    std::string text = PlatformTempDir::read(file);
    text += "garbage line without value\nKEY=notanumber\nBIG=99999999999\n";
    ASSERT_TRUE(writeFileAtomic(file, text.data(), text.size()));
    EXPECT_EQ(readSetting("KEY"), std::nullopt);
    EXPECT_EQ(readSetting("BIG"), std::nullopt);
    EXPECT_TRUE(writeSetting("Other", 3));
    std::string after = PlatformTempDir::read(file);
    EXPECT_NE(after.find("garbage line without value\n"), std::string::npos);
    EXPECT_NE(after.find("KEY=notanumber\n"), std::string::npos);
    EXPECT_EQ(readSetting("SoftWare\\tovengine\\InstallCheck"), 7u);
    EXPECT_EQ(readSetting("Other"), 3u);
    setSettingsFile("");
}

TEST(Settings, ProcessesWritingAtOnceLoseNothing) {
    PlatformTempDir dir;
    setSettingsFile(dir.path() + "/registry.txt");
    constexpr int kProcesses = 4, kKeys = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k)
                ok = writeSetting("P" + std::to_string(p) + "\\K" + std::to_string(k),
                                  static_cast<uint32_t>(p * 1000 + k)) &&
                     ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(readSetting("P" + std::to_string(p) + "\\K" + std::to_string(k)),
                      static_cast<uint32_t>(p * 1000 + k));
    setSettingsFile("");
}

// When the lock beside the store cannot be taken, a write could undo another process's: it is
// not made, and the caller is told.
TEST(Settings, AWriteWithoutTheLockIsRefused) {
    PlatformTempDir dir;
    const std::string file = dir.path() + "/registry.txt";
    setSettingsFile(file);
    ASSERT_TRUE(writeSetting("Kept", 1));
    std::filesystem::remove(file + ".lock");
    std::filesystem::create_directory(file + ".lock");  // cannot be opened as a file
    EXPECT_FALSE(writeSetting("Kept", 2));
    EXPECT_FALSE(writeSetting("New", 3));
    EXPECT_EQ(readSetting("Kept"), 1u);
    EXPECT_EQ(readSetting("New"), std::nullopt);
    setSettingsFile("");
}

// A line that is no entry is written back byte for byte: losing its last "\r" once made it an
// entry that hid the value written after it (found by the settings fuzz target).
TEST(Settings, ALineThatIsNoEntryStaysNoEntry) {
    PlatformTempDir dir;
    const std::string file = dir.write("registry.txt", "K=00\r\r\nnote\r\n");
    setSettingsFile(file);
    EXPECT_EQ(readSetting("K"), std::nullopt);
    ASSERT_TRUE(writeSetting("K", 5));
    ASSERT_TRUE(writeSetting("Other", 1));
    EXPECT_EQ(readSetting("K"), 5u);
    EXPECT_EQ(PlatformTempDir::read(file), "K=00\r\r\nnote\r\nK=5\nOther=1\n");
    setSettingsFile("");
}

TEST(Library, LoadsASystemLibraryAndFindsASymbol) {
    std::string error;
    auto library = Library::open("libm.so.6", &error);
    ASSERT_TRUE(library) << error;
    auto* cosine = reinterpret_cast<double (*)(double)>(library->symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library->symbol("no_such_symbol_in_libm"), nullptr);
    EXPECT_EQ(library->symbol(nullptr), nullptr);
}

TEST(Library, MissingOrBrokenLibraryGivesAReason) {
    PlatformTempDir dir;
    std::string error;
    EXPECT_FALSE(Library::open(dir.path() + "/missing.tdl", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(Library::open(dir.write("broken.tdl", "MZ not an ELF file"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Library::open(dir.path() + "/missing.tdl"));  // no error text wanted
}

}  // namespace
}  // namespace tov::platform
