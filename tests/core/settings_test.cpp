// The system settings: defaults, the change handlers run by assignments, the start-up order of
// the handlers and the edge cases of the settings table.
#include <gtest/gtest.h>

#include <cmath>

#include "core/menu_ids.h"
#include "core/system_settings.h"
#include "support/core_engine.h"

namespace tov {
namespace {

using test::CoreEngine;

// Starts an engine on a tiny script, assigns system variables and checks where the values end up:
// in the variable itself, in the script state, in the configuration and in the menu's check marks.
// An assignment runs a handler that may correct the variable as well as pass the value on, so
// several tests look at both sides. The script waits in Click, which keeps the engine running
// without changing a setting of its own.
constexpr const char* kWaiting = "#Start\n#Click\n";

TEST(Settings, EveryTableVariableExistsWithItsDefault) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    // One double column serves both types: it holds every 32-bit integer exactly, including the
    // lowest one used for FontFlag, as well as 0.5 and 1.0.
    struct Want {
        const char* name;
        uint32_t type;
        double value;
    } want[] = {
        {"MAINVOLUME", kTypeFloat, 1.0},  // what the native sound module reports
        {"VOICEVOLUME", kTypeFloat, 0.5},
        {"SEVOLUME", kTypeFloat, 0.5},
        {"MUSICVOLUME", kTypeFloat, 0.5},
        {"Refresh60", kTypeInt, 0},
        {"ScreenMode", kTypeInt, 0},
        {"MessageSpeed", kTypeInt, 1},
        {"EffectMode", kTypeInt, 0},
        {"ReadedSkip", kTypeInt, 0},
        {"SkipVoice", kTypeInt, 0},
        {"FontFlag", kTypeInt, -2147483648.0},
        {"SkipFlagA", kTypeInt, 0},
        {"AUTOWAIT", kTypeInt, 200},
        {"AUTOMAX", kTypeInt, 15},
        {"AUTOMIN", kTypeInt, 2},
        {"SKIPMODE", kTypeInt, 0},
        {"SystemResume", kTypeInt, 0},
        {"AppSpeed", kTypeFloat, 1.0},
        {"DEBUG", kTypeInt, 0},
        {"TitleFlag", kTypeInt, 0},
        {"LoadFlag", kTypeInt, 0},
        {"RGBBitCountFullScreen", kTypeInt, 0},
        {"SystemReset", kTypeInt, 0},
    };
    for (const Want& w : want) {
        VariableRecord* v = t.system(w.name);
        ASSERT_NE(v, nullptr) << w.name;
        EXPECT_EQ(v->value.type, w.type) << w.name;
        const double got = v->value.type == kTypeFloat ? v->value.f : v->value.i;
        EXPECT_DOUBLE_EQ(got, w.value) << w.name;
    }
    // These two depend on the configuration the engine started with, so they are compared with it
    // instead of a fixed number.
    EXPECT_EQ(t.systemInt("FullScreenBit"), t.engine->config.bitCount);
    // UseVideoMemory follows drawFlags as the draw system left it.
    EXPECT_EQ(t.systemInt("UseVideoMemory"),
              (t.engine->config.drawFlags & kDrawFlagVideoMemory) ? 1 : 0);
}

TEST(Settings, AutoValuesRefuseNegativesAndScaleToMilliseconds) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    // A negative value becomes 0 in the variable too, so a script that reads it back sees what is
    // in force. Positive values are multiplied by 1000 for the script state: 3 gives 3000.
    t.setSystem("AUTOMAX", -5);
    EXPECT_EQ(t.systemInt("AUTOMAX"), 0);
    EXPECT_EQ(t.script().autoMax, 0u);
    t.setSystem("AUTOMIN", 3);
    EXPECT_EQ(t.script().autoMin, 3000u);
    t.setSystem("AUTOWAIT", -1);
    EXPECT_EQ(t.systemInt("AUTOWAIT"), 0);
    EXPECT_EQ(t.script().autoWait, 0u);
    t.setSystem("MessageSpeed", 0);
    EXPECT_EQ(t.script().messageSpeed, 0);
    t.setSystem("EffectMode", 2);
    EXPECT_EQ(t.engine->game.effectMode, 2);
}

TEST(Settings, SkipModeCannotBeStartedByAssignmentButCanBeEnded) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    // The assignment is undone: the variable reads 0 again and no skip begins.
    t.setSystem("SKIPMODE", 3);
    EXPECT_EQ(t.script().skipMode, 0);
    EXPECT_EQ(t.systemInt("SKIPMODE"), 0);
    // The mode is set directly in the script state because, as just shown, an assignment can't
    // start it. Assigning 0 then has something to end.
    t.script().skipMode = 2;
    t.setSystem("SKIPMODE", 0);
    EXPECT_EQ(t.script().skipMode, 0);
}

TEST(Settings, FontFlagWithoutMessageWindowOnlySetsTheCheckMarks) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    // 0x21 has two bits set, and two of the three font items get their check mark.
    t.setSystem("FontFlag", 0x21);
    EXPECT_TRUE(e.menu.isChecked(kCmdFontAntialias));
    EXPECT_TRUE(e.menu.isChecked(kCmdFontShadow));
    EXPECT_FALSE(e.menu.isChecked(kCmdFontFrame));
    // The font menu items need a message window: without one they change nothing.
    t.menu(kCmdFontFrame);
    EXPECT_EQ(t.systemInt("FontFlag"), 0x21);
}

TEST(Settings, ScreenModeFromStoredSettingsStartsInFullScreen) {
    // A system data file that stored ScreenMode = 1 (and a bit count). Made before the engine,
    // which still asks it to write at shut-down.
    struct StoredSettings final : PersistencePort {
        EngineSystem* e = nullptr;
        // Sets the values as if they came from the file, then hands over to the engine's own
        // reader for the rest of the work and the result.
        int readSystemData(bool rebuild) override {
            ScriptState& s = e->game.script;
            SetIntVar(s, s.systemVariables, "ScreenMode", 1);
            SetIntVar(s, s.systemVariables, "ReadedSkip", 1);
            return e->links.readSystemData(rebuild);
        }
        // Left empty so that shutting down writes no system data.
        void writeSystemData() override {}
        int runPendingLoad() override { return 0; }
    } stored;
    CoreEngine t(kWaiting);
    // Both the back pointer and the port must be set before start(), which calls readSystemData()
    // and through it uses the pointer.
    stored.e = t.engine.get();
    t.engine->game.script.ports.persistence = &stored;
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_EQ(e.config.screenMode, 1);  // the toggle is posted, not run inside start-up
    // Runs the posted toggle. The mode goes from 1, as stored, to 2, and the menu's full screen
    // mark is checked afterwards.
    dispatchPending(e, false);
    EXPECT_EQ(e.config.screenMode, 2);
    EXPECT_TRUE(e.menu.isChecked(kCmdFullScreenMode));
    EXPECT_TRUE(e.menu.isChecked(kCmdReadSkip));
    // Bit 0 is the part of skipOptions that ReadedSkip sets, so the other bits are masked out.
    EXPECT_EQ(t.script().skipOptions & 1, 1u);
}

TEST(Settings, HandlersRunForEveryAssignmentFromAScript) {
    // Here the values come from script commands instead of the test's setSystem(), and the
    // handlers must run all the same: 7 becomes 7000 milliseconds, and 24 reaches the
    // configuration.
    CoreEngine t("#Start\n#SetNumber(AUTOMIN=7)\n#SetNumber(FullScreenBit=24)\n#Click\n");
    ASSERT_TRUE(t.start());
    for (int i = 0; i < 3; ++i) t.frame();
    EXPECT_EQ(t.script().autoMin, 7000u);
    EXPECT_EQ(t.engine->config.bitCount, 24);
}

TEST(Settings, AppSpeedIsPublishedEveryFrame) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    for (int i = 0; i < 100; ++i) {
        // The virtual clock moves just when told to, so it is advanced before the frame that is to
        // measure those 17 ms.
        platform::advanceVirtualClock(17);
        t.frame();
    }
    VariableRecord* speed = t.system("AppSpeed");
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(speed->value.type, kTypeFloat);
    // At 60 frames per second a frame takes 16.67 ms, so 17 ms give 17 / 16.67 = 1.02. The
    // tolerance of 0.01 is narrow enough that the default of 1.0 would fail.
    EXPECT_NEAR(speed->value.f, 17.0f / (1000.0f / 60.0f), 0.01f);
    EXPECT_FLOAT_EQ(host().frameTimer.appSpeed, speed->value.f);
}

}  // namespace
}  // namespace tov
