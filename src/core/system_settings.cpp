// The system-settings table, its change handlers, the start variables and the menu adaptation.
#include "core/system_settings.h"

#include <cstring>
#include <string>

#include "core/engine_system.h"
#include "core/menu_ids.h"
#include "core/sound_link.h"
#include "sound/sound_state.h"
#include "platform/platform.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "text/text_state.h"

namespace tov {

namespace {

// Links named system variables to the running engine: a table pairs each name with a handler that
// reads the variable and changes the volume, screen, skip, font or timing state.
// attachSettingActions creates missing variables from the present state and hangs a SettingAction
// on each, which runs the handler on a change. runSettingHandlersOnce and applySetting run the
// same handlers directly. Handlers read values through variableInt and variableFloat, so a
// variable of another numeric type still works.
ScriptState& scriptOf(EngineSystem& e) {
    return e.game.script;
}

void setBit(uint32_t& word, uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

// A negative value is stored back as 0 (without running the handlers again).
int32_t clampNegative(VariableRecord& v) {
    int32_t value = variableInt(v);
    // The callers cast the result to unsigned, where -1 would turn into 4294967295; with the clamp
    // it becomes 0.
    if (value < 0) {
        v.value.setInt(0);
        value = 0;
    }
    return value;
}

void applyMainVolume(EngineSystem& e, VariableRecord& v) {
    // The master volume goes to the sound system itself, while the voice, effect and music volumes
    // go to the game's sound state.
    soundMasterVolume(e, variableFloat(v));
}

void applyVoiceVolume(EngineSystem& e, VariableRecord& v) {
    SetVoiceVolume(e.game.sound, variableFloat(v));
}

void applySeVolume(EngineSystem& e, VariableRecord& v) {
    SetEffectVolume(e.game.sound, variableFloat(v));
}

void applyMusicVolume(EngineSystem& e, VariableRecord& v) {
    SetMusicVolume(e.game.sound, variableFloat(v));
}

void applyRefresh60(EngineSystem& e, VariableRecord& v) {
    // The request flag 0x8000 is read from the variable whenever a request is built.
    e.menu.check(kCmdRefresh60, variableInt(v) != 0);
}

void applyUseVideoMemory(EngineSystem& e, VariableRecord& v) {
    const bool on = variableInt(v) != 0;
    e.menu.check(kCmdVideoMemory, on);
    uint32_t& flags = e.config.drawFlags;
    // The screen is reapplied only when the flag really changes, so running the handler again with
    // the same value, as at start-up, posts nothing.
    if (on != ((flags & kDrawFlagVideoMemory) != 0)) {
        setBit(flags, kDrawFlagVideoMemory, on);
        e.postCommand(kCmdReapplyScreen);
    }
}

void applyFullScreenBit(EngineSystem& e, VariableRecord& v) {
    // Only records the depth; no screen command is posted from here.
    e.config.bitCount = variableInt(v);
}

void applyScreenMode(EngineSystem& e, VariableRecord& v) {
    const bool full = variableInt(v) != 0;
    // Each screen mode other than 1 counts as full screen. The command is a toggle, so it may be
    // posted only when the wanted and the present state differ: with mode 1, a value of 1 posts it
    // and 0 does not. The mode itself is not changed here.
    if (full != (e.config.screenMode != 1)) e.postCommand(kCmdToggleScreen);
}

void applyMessageSpeed(EngineSystem& e, VariableRecord& v) {
    scriptOf(e).messageSpeed = static_cast<int16_t>(variableInt(v));
}

void applyEffectMode(EngineSystem& e, VariableRecord& v) {
    e.game.effectMode = variableInt(v);
}

void applyReadedSkip(EngineSystem& e, VariableRecord& v) {
    const int32_t value = variableInt(v);
    e.menu.check(kCmdReadSkip, (value & 1) != 0);
    uint32_t& options = scriptOf(e).skipOptions;
    // Replaces the two low bits and keeps the others: options 0x41 with value 2 become 0x42. The
    // menu mark above follows bit 0 alone, so it is off in this case.
    options = (options & ~3u) | (static_cast<uint32_t>(value) & 3u);
}

void applySkipVoice(EngineSystem& e, VariableRecord& v) {
    const bool on = variableInt(v) != 0;
    e.menu.check(kCmdSkipVoice, on);
    // Any value but 0 sets the bit, so the default from defaultOf, which is 0x40 rather than 1
    // when the option is on, has the same effect as 1.
    setBit(scriptOf(e).skipOptions, 0x40, on);
}

void applyFontFlag(EngineSystem& e, VariableRecord& v) {
    const int32_t value = variableInt(v);
    e.menu.check(kCmdFontAntialias, (value & 0x20) != 0);
    e.menu.check(kCmdFontShadow, (value & 0x1) != 0);
    e.menu.check(kCmdFontFrame, (value & 0x2) != 0);
    const int32_t current = MessageFontFlags(e.game.text);
    // 0x23 covers the three bits shown in the menu (0x20, 0x2, 0x1); the others survive. With
    // current flags 0x64 and value 0x01 the result is 0x44 | 0x01 = 0x45. Negative current flags
    // are left alone.
    if (current >= 0) SetMessageFontFlags(e.game.text, (current & ~0x23) | (value & 0x23));
}

void applySkipFlagA(EngineSystem& e, VariableRecord& v) {
    const bool on = variableInt(v) != 0;
    e.menu.check(kCmdSkipFlagA, on);
    setBit(scriptOf(e).skipOptions, 0x80, on);
}

void applyAutoWait(EngineSystem& e, VariableRecord& v) {
    scriptOf(e).autoWait = static_cast<uint32_t>(clampNegative(v));
}

void applyAutoMax(EngineSystem& e, VariableRecord& v) {
    // The state holds a thousand times the variable's value: 5 is kept as 5000. defaultOf divides
    // by 1000 to get back, so both places must use the same factor.
    scriptOf(e).autoMax = static_cast<uint32_t>(clampNegative(v)) * 1000u;
}

void applyAutoMin(EngineSystem& e, VariableRecord& v) {
    scriptOf(e).autoMin = static_cast<uint32_t>(clampNegative(v)) * 1000u;
}

void applySkipMode(EngineSystem& e, VariableRecord& v) {
    ScriptState& s = scriptOf(e);
    if (variableInt(v) == 0) {
        s.skipMode = 0;
        return;
    }
    // A script cannot start a skip mode by assignment: the variable shows the mode in force.
    v.value.setInt(s.skipMode);
    // Bit 0x40 is the option that applySkipVoice sets; with it, and with bit 0 of the mode in
    // force, running sounds are stopped.
    if ((s.skipMode & 1) && (s.skipOptions & 0x40)) StopAllSounds(e.game.sound);
}

// attachSettingActions pairs entry i with action i, so both must keep the same order, and the
// actions hold references to these entries. A new entry also needs a branch in defaultOf, or its
// variable starts without a value, and a place in kOrder if it must be applied at start-up.
const SystemSetting kSettings[] = {
    {"MAINVOLUME", "メイン音量変更", applyMainVolume},
    {"VOICEVOLUME", "音声音量変更", applyVoiceVolume},
    {"SEVOLUME", "効果音音量変更", applySeVolume},
    {"MUSICVOLUME", "音楽音量変更", applyMusicVolume},
    {"Refresh60", "フルリフレッシュ６０固定", applyRefresh60},
    {"UseVideoMemory", "ビデオメモリ使用", applyUseVideoMemory},
    {"FullScreenBit", "スクリーンモード変更", applyFullScreenBit},
    {"ScreenMode", "スクリーンモード変更", applyScreenMode},
    {"MessageSpeed", "メッセージ速度変更", applyMessageSpeed},
    {"EffectMode", "画面効果設定変更", applyEffectMode},
    {"ReadedSkip", "既読スキップ変更", applyReadedSkip},
    {"SkipVoice", "音声スキップ変更", applySkipVoice},
    {"FontFlag", "フォントフラグ変更", applyFontFlag},
    {"SkipFlagA", "スキップフラグＡ", applySkipFlagA},
    {"AUTOWAIT", "オートＷＡＩＴ", applyAutoWait},
    {"AUTOMAX", "オートＭＡＸ", applyAutoMax},
    {"AUTOMIN", "オートＭＩＮ", applyAutoMin},
    {"SKIPMODE", "スキップモード", applySkipMode},
};
constexpr uint32_t kSettingCount = sizeof(kSettings) / sizeof(kSettings[0]);

const SystemSetting* findSetting(const char* name) {
    for (const SystemSetting& s : kSettings)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// The default of a setting from the running system (the table's "Default" column).
Value defaultOf(EngineSystem& e, const char* name, float mainVolume) {
    ScriptState& s = scriptOf(e);
    Value v;
    // A std::string makes the comparisons below compare text; on the bare pointer they would
    // compare addresses.
    const std::string n = name;
    if (n == "MAINVOLUME")
        v.setFloat(mainVolume);
    else if (n == "VOICEVOLUME" || n == "SEVOLUME" || n == "MUSICVOLUME")
        v.setFloat(0.5f);
    else if (n == "Refresh60")
        v.setInt(0);
    else if (n == "UseVideoMemory")
        v.setInt((e.config.drawFlags & kDrawFlagVideoMemory) ? 1 : 0);
    else if (n == "FullScreenBit")
        v.setInt(e.config.bitCount);
    else if (n == "ScreenMode")
        v.setInt(e.config.screenMode != 1 ? 1 : 0);
    else if (n == "MessageSpeed")
        v.setInt(s.messageSpeed);
    else if (n == "EffectMode")
        v.setInt(e.game.effectMode);
    else if (n == "ReadedSkip")
        v.setInt(static_cast<int32_t>(s.skipOptions & 3));
    else if (n == "SkipVoice")
        v.setInt(static_cast<int32_t>(s.skipOptions & 0x40));
    else if (n == "FontFlag") {
        const int32_t flags = MessageFontFlags(e.game.text);
        // Negative flags become 0x80000000. None of the bits in 0x23 is set in it, so
        // applyFontFlag shows all three font entries unchecked.
        v.setInt(flags >= 0 ? flags : static_cast<int32_t>(0x80000000u));
    } else if (n == "SkipFlagA")
        v.setInt(static_cast<int32_t>(s.skipOptions & 0x80));
    else if (n == "AUTOWAIT")
        v.setInt(static_cast<int32_t>(s.autoWait));
    else if (n == "AUTOMAX")
        v.setInt(static_cast<int32_t>(s.autoMax / 1000));
    else if (n == "AUTOMIN")
        v.setInt(static_cast<int32_t>(s.autoMin / 1000));
    else if (n == "SKIPMODE")
        v.setInt(s.skipMode);
    return v;
}

}  // namespace

void SettingAction::run() {
    if (!setting_.apply) return;
    // The variable is looked up by name on each run instead of being kept as a pointer; if it is
    // gone, nothing happens.
    VariableRecord* v = engine_.game.script.systemVariables.lookup(setting_.name, 1);
    if (v) setting_.apply(engine_, *v);
}

int32_t variableInt(const VariableRecord& variable) {
    const Value& v = variable.value;
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            return v.i;
        case kTypeFloat:
            // The fraction is cut towards zero: 2.9 reads as 2 and -0.5 as 0.
            return static_cast<int32_t>(v.f);
        case kTypeDouble:
            return static_cast<int32_t>(v.d);
        default:
            return 0;
    }
}

float variableFloat(const VariableRecord& variable) {
    const Value& v = variable.value;
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            return static_cast<float>(v.i);
        case kTypeFloat:
            return v.f;
        case kTypeDouble:
            return static_cast<float>(v.d);
        default:
            return 0.0f;
    }
}

const SystemSetting* systemSettings(uint32_t* count) {
    if (count) *count = kSettingCount;
    return kSettings;
}

int createStartVariables(EngineSystem& engine, float mainVolume) {
    ScriptState& s = scriptOf(engine);
    VariableTable& table = s.systemVariables;
    Value volume;
    volume.setFloat(mainVolume);
    Value zero;
    zero.setInt(0);
    Value speed;
    speed.setFloat(1.0f);
    // The first failure ends the function, and variables created before it stay in the table.
    if (!CreateVariable(s, table, "MAINVOLUME", volume)) return 0;
    for (const char* name : {"TitleFlag", "LoadFlag", "RGBBitCountFullScreen", "SystemReset"})
        if (!CreateVariable(s, table, name, zero)) return 0;
    if (!CreateVariable(s, table, "AppSpeed", speed)) return 0;
    if (!CreateVariable(s, table, "DEBUG", zero)) return 0;
    return 1;
}

int applySetting(EngineSystem& engine, const char* name) {
    const SystemSetting* setting = findSetting(name);
    // The name must match a table entry exactly, including case: "MainVolume" finds no handler,
    // although "MAINVOLUME" does.
    if (!setting || !setting->apply) return 0;
    VariableRecord* v = scriptOf(engine).systemVariables.lookup(name, 0);
    if (!v) return 0;
    setting->apply(engine, *v);
    return 1;
}

void runSettingHandlersOnce(EngineSystem& engine) {
    static const char* const kOrder[] = {
        "UseVideoMemory", "Refresh60", "ScreenMode", "MessageSpeed", "EffectMode", "FontFlag",
        "ReadedSkip",     "SkipVoice", "MAINVOLUME", "MUSICVOLUME",  "SEVOLUME",   "VOICEVOLUME",
        "AUTOWAIT",       "AUTOMAX",   "AUTOMIN",    "FullScreenBit"};
    // "SKIPMODE" is not in the list, so start-up does not run its handler, which could stop
    // sounds. The results are ignored, so one missing variable does not hold up the rest.
    for (const char* name : kOrder) applySetting(engine, name);
}

int attachSettingActions(EngineSystem& engine) {
    ScriptState& s = scriptOf(engine);
    // The trigger steps keep pointers to the callbacks: they are made once, never moved.
    if (engine.settingActions.empty()) {
        // A later call finds the list filled and uses the same actions again, so pointers handed
        // out earlier stay valid.
        engine.settingActions.reserve(kSettingCount);
        for (const SystemSetting& setting : kSettings)
            engine.settingActions.push_back(std::make_unique<SettingAction>(engine, setting));
    }
    const float mainVolume = engine.game.mainVolumeAtStart;
    for (uint32_t i = 0; i < kSettingCount; ++i) {
        const SystemSetting& setting = kSettings[i];
        VariableRecord* v = s.systemVariables.lookup(setting.name, 0);
        // The look-up can return a variable whose name is not the same. Without the comparison,
        // the setting would get no variable of its own and its action would hang on the wrong one.
        if (!v || std::strcmp(v->name, setting.name) != 0) {
            v = FindOrCreateVariable(s.systemVariables, setting.name);
            if (!v) return 0;
            // The default is assigned before the action is attached, so filling in a new variable
            // does not depend on its own handler. A variable that exists already, for instance
            // from the system data file, keeps its value.
            v->value.assign(defaultOf(engine, setting.name, mainVolume));
        }
        if (setting.apply &&
            !AttachChangeCallback(engine.game.render, *v, "SYSTEM", engine.settingActions[i].get()))
            return 0;
    }
    Value zero;
    zero.setInt(0);
    // Not part of the table, so it gets no action; it is created only when missing, which keeps a
    // loaded value.
    if (!s.systemVariables.lookup("SystemResume", 1) &&
        !CreateVariable(s, s.systemVariables, "SystemResume", zero))
        return 0;
    return 1;
}

void adaptGameMenu(GameMenu& menu, uint32_t configFlags) {
    // One separator is enough for both entries, so it is added when either flag is set and before
    // them.
    if (configFlags & (kConfigFlagSetName | kConfigFlagSetAuto)) menu.append(0, 0, 0, nullptr);
    if (configFlags & kConfigFlagSetAuto)
        menu.append(0, 0, kCmdAutoModeDialog, platform::utf8ToSjis("オートモード設定").c_str());
    if (configFlags & kConfigFlagSetName)
        menu.append(0, 0, kCmdHeroNameDialog, platform::utf8ToSjis("主人公名前設定").c_str());
    if (configFlags & kConfigFlagNoReadSkip) menu.remove(0, kCmdReadSkip);
    if (configFlags & kConfigFlagNoVoiceSkip) menu.remove(0, kCmdSkipVoice);
}

}  // namespace tov
