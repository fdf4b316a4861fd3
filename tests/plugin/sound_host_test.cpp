// Tests of the sound host: choosing the sound system and the memory services it is offered.
#include "plugin/sound_host.h"

#include <gtest/gtest.h>

#include "base/buffer_pool.h"
#include "base/host.h"
#include "plugin_modules.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using test::PluginFixture;
using test::testModule;

// The module is installed before the load, and the three later steps depend on it: the probe, the
// sound record and the release all go through the same entry.
TEST(SoundHost, MatchingModuleIsInitialisedWithThePoolsMemoryServices) {
    PluginFixture game;
    game.installModule(testModule("sound_good"), "sound.tdl");
    SoundSystemEntry entry;
    ASSERT_EQ(loadSoundSystem(entry, "testsound", nullptr), 1);
    EXPECT_EQ(entry.kind, ModuleKind::External);
    EXPECT_EQ(entry.loaded, 1);
    EXPECT_STREQ(entry.name, "testsound");
    EXPECT_EQ(test::moduleId(entry.module.get()), 9);
    // The probe is a function inside the module, so its 1 is the module's own verdict. It has to
    // be called while entry.module still holds the module.
    EXPECT_EQ(
        test::moduleFunction<int32_t(TOV_STDCALL*)()>(entry.module.get(), "TestMemoryProbe")(), 1);
    abi::SoundRecord record{};
    EXPECT_EQ(entry.CreateSoundData(&record), 1);
    EXPECT_EQ(record.handle, 7u);
    // Just bit 0 of the answer is compared here, so the module may set other bits as well.
    EXPECT_EQ(entry.Control(&record, abi::kSoundOpQuery) & 1u, 1u);
    releaseSoundSystem(entry);
    EXPECT_EQ(entry.module, nullptr);
    EXPECT_EQ(entry.kind, ModuleKind::None);
}

TEST(SoundHost, FailingOrMissingModulesLeaveTheNativeOrTheSilentDefaultSystem) {
    struct Case {
        const char* module;  // null: no plug-in directory
        const char* wanted;
    };
    // The three cases are a module that fails, one that does not go by the wanted name, and none
    // at all. Each is tried with and without an audio output.
    for (const Case& c : {Case{"sound_failing", "TestSound"}, Case{"sound_good", "DirectSound"},
                          Case{nullptr, "DirectSound"}}) {
        for (bool withOutput : {true, false}) {
            PluginFixture game;
            if (c.module) game.installModule(testModule(c.module), "sound.tdl");
            // Without an audio output the native module gives way to Default.
            if (!withOutput) host().backend = nullptr;
            SoundSystemEntry entry;
            // The result is 1 for a fallback too, so callers must look at kind to learn which
            // system they got.
            ASSERT_EQ(loadSoundSystem(entry, c.wanted, nullptr), 1);
            const char* what = c.module ? c.module : "none";
            EXPECT_EQ(entry.module, nullptr);
            abi::SoundRecord record{};
            if (withOutput) {
                EXPECT_EQ(entry.kind, ModuleKind::Native) << what;
                // Nothing to decode: refused; a record without a sound does not play.
                EXPECT_EQ(entry.CreateSoundData(&record), 0);
                EXPECT_EQ(entry.Control(&record, abi::kSoundOpQuery), 0u);
            } else {
                EXPECT_EQ(entry.kind, ModuleKind::Default) << what;
                // Default reports success for the same empty record that the native system
                // refuses.
                EXPECT_EQ(entry.CreateSoundData(&record), 1);
                EXPECT_EQ(entry.CreateMusicData(&record), 1);
                EXPECT_EQ(entry.Control(&record, abi::kSoundOpQuery), 1u);
            }
            releaseSoundSystem(entry);
        }
    }
}

TEST(SoundHost, MemoryServicesUseTheProcessPool) {
    auto* data = static_cast<uint8_t*>(soundAllocate(10));
    ASSERT_NE(data, nullptr);
    // Index 10 is one past the ten requested bytes: the block is longer than asked for and that
    // extra byte is zero.
    EXPECT_EQ(data[10], 0);
    data[0] = 42;
    // From here on use grown, since a resize may move the block.
    auto* grown = static_cast<uint8_t*>(soundResize(data, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 42);
    // Unlike realloc, resizing null does not allocate.
    EXPECT_EQ(soundResize(nullptr, 8), nullptr);
    soundFree(grown);
    bool stillInUse = false;
    // The freed address is just compared, not read through. An entry may keep it after the free,
    // so inUse decides.
    for (uint32_t i = 0; i < filePool().count(); ++i)
        if (filePool().entry(i)->data == grown) stillInUse = filePool().entry(i)->inUse != 0;
    EXPECT_FALSE(stillInUse);
    soundFree(nullptr);  // ignored
}

}  // namespace
}  // namespace tov
