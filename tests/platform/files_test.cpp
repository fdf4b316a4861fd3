// Tests of files and directories: the RAII file, listings, whole reads and atomic replaces.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/platform.h"
#include "support/platform_temp_dir.h"

namespace tov::platform {
namespace {

using test::PlatformTempDir;

TEST(File, WriteSeekReadAndSize) {
    PlatformTempDir dir;
    std::string path = dir.path() + "/data.bin";
    {
        auto file = File::open(path, File::Mode::Write);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->write("hello world", 11), 11u);
        EXPECT_TRUE(file->flush());
    }
    {
        auto file = File::open(path, File::Mode::Append);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->write("!", 1), 1u);
    }
    auto file = File::open(path, File::Mode::Read);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 12u);
    ASSERT_TRUE(file->seek(6));
    EXPECT_EQ(file->tell(), 6u);
    char buffer[16] = {};
    EXPECT_EQ(file->read(buffer, sizeof buffer), 6u);  // short count at the end
    EXPECT_STREQ(buffer, "world!");
    EXPECT_EQ(file->write("x", 1), 0u);  // opened for reading only
}

TEST(File, OpenRefusesMissingFilesAndDirectories) {
    PlatformTempDir dir;
    EXPECT_FALSE(File::open(dir.path() + "/missing", File::Mode::Read));
    EXPECT_FALSE(File::open(dir.path(), File::Mode::Read));
    EXPECT_FALSE(File::open(dir.path() + "/no/such/dir/file", File::Mode::Write));
}

TEST(Files, DirectoryOperationsAndSortedListing) {
    PlatformTempDir dir;
    dir.write("b.txt");
    dir.write("A.TXT");
    EXPECT_TRUE(makeDirectory(dir.path() + "/sub"));
    EXPECT_TRUE(makeDirectory(dir.path() + "/sub"));  // exists afterwards: still true
    EXPECT_FALSE(makeDirectory(dir.path() + "/b.txt"));
    EXPECT_TRUE(isDirectory(dir.path() + "/sub"));
    EXPECT_FALSE(isDirectory(dir.path() + "/b.txt"));
    EXPECT_TRUE(fileExists(dir.path() + "/b.txt"));

    auto entries = listDirectory(dir.path());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "A.TXT");
    EXPECT_EQ(entries[1].name, "b.txt");
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_TRUE(entries[2].directory);
    EXPECT_FALSE(entries[0].directory);
    EXPECT_TRUE(listDirectory(dir.path() + "/missing").empty());

    EXPECT_TRUE(removeFile(dir.path() + "/b.txt"));
    EXPECT_FALSE(removeFile(dir.path() + "/b.txt"));
    EXPECT_FALSE(fileExists(dir.path() + "/b.txt"));
}

TEST(Files, ReadFileWholeEmptyAndMissing) {
    PlatformTempDir dir;
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    auto bytes = readFile(dir.write("big", big));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), big);
    auto empty = readFile(dir.write("empty", ""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(readFile(dir.path() + "/missing"));
    EXPECT_FALSE(readFile(dir.path()));
    // Above the limit nothing is read; at the limit all of it.
    EXPECT_FALSE(readFile(dir.path() + "/big", big.size() - 1));
    EXPECT_TRUE(readFile(dir.path() + "/big", big.size()));
    auto proc = readFile("/proc/self/status", 100);  // size unknown until read
    EXPECT_FALSE(proc);
    EXPECT_TRUE(readFile("/proc/self/status"));
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    PlatformTempDir dir;
    std::string path = dir.write("save.dat", "old");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_TRUE(writeFileAtomic(path, "new content", 11));
    EXPECT_EQ(PlatformTempDir::read(path), "new content");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(listDirectory(dir.path()).size(), 1u);
    ASSERT_TRUE(writeFileAtomic(dir.path() + "/fresh.dat", "", 0));
    EXPECT_EQ(PlatformTempDir::read(dir.path() + "/fresh.dat"), "");
    EXPECT_FALSE(writeFileAtomic(dir.path() + "/no/dir/x", "a", 1));
}

TEST(Files, AtomicWriteKeepsTheOldFileWhenTheDiskIsFull) {
    PlatformTempDir dir;
    std::string path = dir.write("tovsys.dat", "precious");
    std::string large(64 * 1024, 'z');
    // A file size limit makes the write fail as a full disk would.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = writeFileAtomic(path, large.data(), large.size());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(PlatformTempDir::read(path), "precious");
    EXPECT_EQ(listDirectory(dir.path()).size(), 1u) << "the temporary file was left behind";
}

TEST(Files, AtomicWriteOverADirectoryFailsAndKeepsIt) {
    PlatformTempDir dir;
    dir.write("slot/inner", "keep");
    EXPECT_FALSE(writeFileAtomic(dir.path() + "/slot", "x", 1));
    EXPECT_EQ(PlatformTempDir::read(dir.path() + "/slot/inner"), "keep");
    EXPECT_EQ(listDirectory(dir.path()).size(), 1u);
}

TEST(Files, WorkingDirectoryIsAbsolute) {
    std::string cwd = workingDirectory();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd[0], '/');
    EXPECT_TRUE(isDirectory(cwd));
}

}  // namespace
}  // namespace tov::platform
