// Tests of files and directories: the RAII file, listings, whole reads and atomic replaces.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A FIFO named like a game file would block an ordinary open until a writer came: it is refused
// at once. Streams stay possible where a user names one.
TEST(File, OpenRefusesFifosWithoutWaiting) {
    PlatformTempDir dir;
    const std::string fifo = dir.path() + "/x.tov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(File::open(fifo, File::Mode::Read));
    EXPECT_FALSE(File::open(fifo, File::Mode::Write));
    EXPECT_FALSE(File::open(fifo, File::Mode::ReadWrite));
    EXPECT_FALSE(readFile(fifo));
    EXPECT_FALSE(File::open("/dev/zero", File::Mode::Read));
    EXPECT_TRUE(File::open("/dev/null", File::Mode::Write, File::Kinds::Streams));
    EXPECT_TRUE(readFile("/dev/null", kReadFileLimit, File::Kinds::Streams));
    std::string error;
    EXPECT_FALSE(Library::open(fifo, &error));
    EXPECT_NE(error.find("regular"), std::string::npos) << error;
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

// A writer killed between creating its temporary file and the rename leaves the file behind;
// the next replace of the same file removes it, and nothing else.
TEST(Files, AtomicWriteRemovesWhatAKilledWriterLeft) {
    PlatformTempDir dir;
    const std::string path = dir.write("tovcfg.ecf", "old");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Its atomic write of a large file is stopped for good while the temporary file exists.
        close(ready[0]);
        const std::string left = path + ".tmp" + std::to_string(getpid()) + "_0";
        File::open(left, File::Mode::Write)->write("partial", 7);
        (void)!write(ready[1], "r", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const std::string left = path + ".tmp" + std::to_string(writer) + "_0";
    ASSERT_TRUE(fileExists(left));
    // While its writer runs the file is in use and stays.
    ASSERT_TRUE(writeFileAtomic(path, "a", 1));
    EXPECT_TRUE(fileExists(left));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // Not ours by name, or another file's: kept.
    dir.write("tovcfg.ecf.tmpnotapid", "keep");
    dir.write("other.dat.tmp1_0", "keep");
    dir.write("tovcfg.ecf.tmp" + std::to_string(getpid()) + "_999", "ours, running");
    ASSERT_TRUE(writeFileAtomic(path, "new", 3));
    EXPECT_FALSE(fileExists(left));
    EXPECT_EQ(PlatformTempDir::read(path), "new");
    EXPECT_EQ(listDirectory(dir.path()).size(), 4u);
}

TEST(Files, AtomicWriteNeedsAFileName) {
    PlatformTempDir dir;
    for (const std::string& path : {std::string(), dir.path() + "/", dir.path() + "/.."})
        EXPECT_FALSE(writeFileAtomic(path, "x", 1)) << path;
    EXPECT_EQ(listDirectory(dir.path()).size(), 0u);
    EXPECT_FALSE(fileExists(".tmp" + std::to_string(getpid()) + "_0"));
}

TEST(Files, WorkingDirectoryIsAbsolute) {
    std::string cwd = workingDirectory();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd[0], '/');
    EXPECT_TRUE(isDirectory(cwd));
}

}  // namespace
}  // namespace tov::platform
