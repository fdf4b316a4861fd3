// The script-visible state of the engine: contexts, commands, variables, flags and the ports
// through which the subsystems above join in.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/source_lines.h"
#include "script/command_table.h"
#include "script/dialog_exchange.h"
#include "script/script_ports.h"
#include "script/value.h"
#include "script/variables.h"

namespace tov {

struct DataIndex;
struct MacroRecord;
struct ScriptInfo;
struct SceneRecord;
struct ScriptTables;
struct Sprite;

// status bits.
inline constexpr uint32_t kStatusLocked = 0x4;
inline constexpr uint32_t kStatusSelectLocked = 0x8;
inline constexpr uint32_t kStatusActionWait = 0x10;
inline constexpr uint32_t kStatusInterceptQueued = 0x10000;
inline constexpr uint32_t kStatusLoadRequested = 0x20000;
inline constexpr uint32_t kStatusWaiting = 0x40000;
inline constexpr uint32_t kStatusLockSuspended = 0x40000000;
inline constexpr uint32_t kStatusMissingPicture = 0x80000000;

// Input bits the script side reads.
inline constexpr uint32_t kKeyFastText = 0x200;
inline constexpr uint32_t kKeySkip = 0x100;
inline constexpr uint32_t kKeyClickA = 0x1000;
inline constexpr uint32_t kKeyClickB = 0x2000;

// The frame's input, filled by the frame after polling the input plug-in (the harness fills it
// from a fake input script). Script code reads it here and may mark clicks in it.
struct InputState {
    uint32_t keysDown = 0;
    uint32_t keysBefore = 0;
    uint32_t keysChanged = 0;
    uint32_t keysPressed = 0;
    uint32_t keysReleased = 0;
    int32_t moveX = 0;
    int32_t moveY = 0;
    uint8_t buttonsDown = 0;
    uint8_t buttonsBefore = 0;
    uint8_t buttonsChanged = 0;
    uint8_t buttonsPressed = 0;
    uint8_t buttonsReleased = 0;
    // The pointer in client coordinates, the wheel's movement since the last frame, and the
    // client area's height (the frame fills them; the backlog view reads them).
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    int32_t wheel = 0;
    int32_t clientHeight = 0;
};

// A script text handed over by the data layer (or by a test's loader).
struct LoadedScript {
    std::string text;            // preprocessed text
    ScriptInfo* info = nullptr;  // the script's scene list, owned by the data index (or loader)
    SourceLines lines;           // the source line of each part of text (empty: unknown)
};

// One context of the stack: a script file or a running macro.
struct ScriptContext {
    std::string text;  // own copy of the text (always NUL-terminated)
    uint32_t pos = 0;  // offset of the current position in text
    uint32_t length = 0;
    std::unique_ptr<ScriptContext> next;
    // The owner: the script's ScriptInfo (borrowed from the data index) or the macro.
    ScriptInfo* info = nullptr;
    MacroRecord* macro = nullptr;
    SourceLines lines;  // of a script's text; empty for macros
    // The current scene as an index into the owner's scene list, so that a rebuilt list never
    // leaves a dangling pointer; -1 when none.
    int32_t scene = -1;
    uint32_t flags = 0;  // bit 0x1: macro context
    CommandEntry* savedCommand = nullptr;
    int32_t savedStep = 0;
    // Recent command look-ups at positions of this (never modified) text, valid for one
    // generation of the command table: loops look up the same positions again and again.
    struct LookupMemo {
        uint32_t pos = UINT32_MAX;
        uint32_t generation = 0;
        uint32_t consumed = 0;
        CommandEntry* entry = nullptr;
    };
    LookupMemo memo[32];

    bool isMacro() const { return (flags & 1) != 0; }
    ScriptInfo* sceneList() const;
    const char* at() const { return text.c_str() + pos; }
};

struct ExprNode;

// The limits that keep scripts from exhausting the engine.
inline constexpr uint32_t kMaxExprNodes = 10000;
inline constexpr int kMaxExprDepth = 64;
inline constexpr int kMaxContexts = 1024;
inline constexpr uint64_t kMaxPassesPerFrame = 4000000;

struct ScriptState {
    ScriptState();
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    // Argument block of the current command.
    std::string argBuffer;
    uint32_t argCapacity = 0;
    size_t argCursor = std::string::npos;  // npos: the arguments are used up
    int32_t argsPresent = 0;

    int32_t step = 0;
    Sprite* cursorSprite = nullptr;
    int16_t cursorHotX = 0;
    int16_t cursorHotY = 0;
    uint32_t skipOptions = 0;
    uint32_t status = 0;
    uint32_t dialogFlags = 0;
    // The request and answer of the dialog command that waits (one at a time).
    DialogExchange dialog;
    CommandEntry* currentCommand = nullptr;
    // Where the current command began (offset in commandContext's text), and why it failed
    // (UTF-8, set by the code that saw the failure): the command error names both.
    uint32_t commandStart = 0;
    const ScriptContext* commandContext = nullptr;
    std::string errorCause;
    int16_t messageSpeed = 0;
    int32_t skipMode = 0;
    int32_t effectRunning = 0;
    int32_t commandPending = 0;
    float autoTimer = -1.0f;
    int32_t autoTextLength = 0;
    uint32_t autoWait = 0;
    uint32_t autoMax = 0;
    uint32_t autoMin = 0;
    std::unique_ptr<ScriptContext> contextStack;
    int32_t contextDepth = 0;
    // The scene being executed: its list and index (-1: none).
    ScriptInfo* currentSceneInfo = nullptr;
    int32_t currentSceneIndex = -1;
    uint32_t savePoint = 0;
    std::vector<MacroRecord*> interceptMacros;
    uint16_t interceptCount = 0;
    uint16_t loadRequest = 0;

    CommandTable commands;
    VariableTable normalVariables;
    VariableTable systemVariables;
    ScriptTables* tables = nullptr;  // defines and macros, borrowed
    // Where scripts are loaded from when no script source port is set (borrowed), and the data
    // directory setting it searches besides the archives.
    DataIndex* dataIndex = nullptr;
    std::string dataDirectory;

    InputState input;
    ScriptPorts ports;
    // The engine's one random generator (MT19937), seeded at the game-state start-up.
    std::mt19937 random;
    std::string startScript;  // the STARTSCRIPT setting
    // Passes after which a frame that never ends by itself gives the turn back anyway.
    uint64_t maxPassesPerFrame = kMaxPassesPerFrame;
    float timeWaitRemaining = 0;

    // Expression evaluation: the node pool (allocated once, reused) and the nesting depth.
    std::unique_ptr<ExprNode[]> nodePool;
    uint32_t nodesUsed = 0;
    int evalDepth = 0;

    // Recent FindVariable answers (a record, or none), valid while no variable record is
    // created or freed (VariableGeneration) and for the macro whose locals were in scope.
    struct VariableMemo {
        char name[64] = {};
        uint8_t length = 0;
        uint32_t generation = 0;
        const MacroRecord* scope = nullptr;
        VariableRecord* record = nullptr;
    };
    VariableMemo variableMemo[64];

    // Cached slots of "#Text" and "#End".
    CommandEntry* textCommand = nullptr;
    CommandEntry* endCommand = nullptr;

    SceneRecord* currentScene() const;
    void setCurrentScene(ScriptInfo* info, int32_t index) {
        currentSceneInfo = info;
        currentSceneIndex = index;
    }
};

// The scene record at index of a list, null when out of range.
SceneRecord* SceneAt(ScriptInfo* info, int32_t index);

}  // namespace tov
