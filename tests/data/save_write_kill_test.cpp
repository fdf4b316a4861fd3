// A writer killed at any moment while it replaces a save slot leaves the slot whole: the
// complete old file or the complete new one, never a mix or a cut.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "data/save_file.h"
#include "platform/platform.h"
#include "support/platform_temp_dir.h"

namespace tov {
namespace {

const std::array<uint8_t, kSaveFileKeySize> kKey = {'k', 'i', 'l', 'l'};

// Two saves of different sizes, so that a cut or a mix of them cannot pass for either.
std::vector<uint8_t> saveOf(uint32_t variables, uint32_t generation) {
    SaveSnapshot s;
    s.contexts.resize(1);
    s.contexts[0].ownerName = "start.txt";
    for (uint32_t i = 0; i < variables; ++i) {
        StoredVariable v;
        v.name = "v" + std::to_string(i);
        v.type = 2;
        v.word = generation * 100000 + i;
        s.variables.push_back(v);
    }
    return EncodeSaveFile(kKey, {}, EncodeSnapshot(s));
}

TEST(SaveWriteKillTest, AKilledWriterLeavesTheWholeOldOrTheWholeNewFile) {
    test::PlatformTempDir dir;
    const std::string slot = dir.path() + "/" + SaveFileName(1);
    const std::vector<uint8_t> files[2] = {saveOf(3000, 1), saveOf(5000, 2)};
    ASSERT_TRUE(platform::writeFileAtomic(slot, files[0].data(), files[0].size()));
    std::mt19937 random(16);
    int sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (uint32_t i = 1;; ++i) {
                const std::vector<uint8_t>& f = files[i % 2];
                if (!platform::writeFileAtomic(slot, f.data(), f.size())) _exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed instead of being killed";
        const auto read = platform::readFile(slot);
        ASSERT_TRUE(read.has_value()) << "round " << round;
        const bool old = *read == files[0];
        const bool fresh = *read == files[1];
        ASSERT_TRUE(old || fresh) << "round " << round << ": " << read->size() << " bytes";
        sawNew += fresh;
        auto parts = DecodeSaveFile(read->data(), read->size(), kKey);
        ASSERT_TRUE(parts.ok());
        EXPECT_TRUE(DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size()).ok());
    }
    EXPECT_GT(sawNew, 0) << "the writer never got a file written";
}

}  // namespace
}  // namespace tov
