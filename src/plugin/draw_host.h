// The draw host: the draw system's record of entry points, loading it, the screen surface set-up
// and the flip parity.
#pragma once

#include <cstdint>
#include <memory>

#include "config/configuration.h"
#include "platform/platform.h"
#include "plugin/abi.h"
#include "plugin/discovery.h"

namespace tov {

// The flip parity bit of drawFlags (the DRAWFLAG bits are in config/configuration.h).
inline constexpr uint32_t kDrawFlagParity = 0x8000;  // the visible buffer is current

// Menu items the draw system's capabilities enable (state 0) or grey (state 3).
inline constexpr int kMenuWindowMode = 40013;
inline constexpr int kMenuFullScreenMode = 40014;
inline constexpr int kMenuDepth16 = 40015;
inline constexpr int kMenuDepth24 = 40016;
inline constexpr int kMenuDepth32 = 40017;
inline constexpr uint32_t kMenuEnabled = 0;
inline constexpr uint32_t kMenuGrey = 3;

struct DrawSystemEntry {
    DrawSystemEntry() = default;
    DrawSystemEntry(const DrawSystemEntry&) = delete;
    DrawSystemEntry& operator=(const DrawSystemEntry&) = delete;

    // 1 once initialised and while the surfaces are valid; 0 during a restore.
    int32_t ready = 0;
    char name[64] = {};                         // the configured name, when a module matched
    std::unique_ptr<platform::Library> module;  // null for the native and the Default systems
    abi::InitDrawSystemFn Init_DrawSystem = nullptr;
    abi::ReleaseDrawSystemFn Release_DrawSystem = nullptr;
    abi::CreateDataFn CreateData = nullptr;
    abi::ReleaseDataFn ReleaseData = nullptr;
    abi::GetHDCFn GetHDC = nullptr;
    abi::ReleaseHDCFn ReleaseHDC = nullptr;
    abi::BltFn Blt = nullptr;
    abi::FlipFn Flip = nullptr;
    abi::DrawControlFn Control = nullptr;
    ModuleKind kind = ModuleKind::None;
    uint32_t resultFlags = 0;  // what Init_DrawSystem answered

    bool loaded() const { return kind != ModuleKind::None; }
};

// What the host hands the draw system at start-up.
struct DrawStart {
    const char* drawSystemName = "Default";
    uint32_t drawFlags = 31;
    int32_t screenMode = 1;  // 1 window; any other value full screen
    int32_t bitCount = 8;
    bool refresh60 = false;  // the system variable "Refresh60" exists and is non-zero
    int clientWidth = 640;
    int clientHeight = 480;
    void* window = nullptr;  // handed to the module as the main window
};

struct MenuEnable {
    int command;
    uint32_t state;  // kMenuEnabled or kMenuGrey
};

// What the core applies after loadDrawSystem.
struct DrawOutcome {
    uint32_t drawFlags = 0;  // with WINDOW, FULLSCREEN, VIDEOMEMORY and the parity as answered
    int32_t bitCount = 0;    // adjusted to what the system offers
    // The module chose the other screen mode than asked: the core runs followPluginMode.
    bool followPluginMode = false;
    MenuEnable menu[5] = {};  // 40013..40017
};

// The start record from the configuration. Any screenMode but 1 asks for full screen, 0 (not
// set by the configuration) too.
DrawStart drawStartFrom(const Configuration& config, bool refresh60, void* window);
// Takes the outcome's drawFlags and bitCount into the configuration.
void applyDrawOutcome(Configuration& config, const DrawOutcome& outcome);

// Request flags from drawFlags, screenMode and "Refresh60", without depth bits.
uint32_t drawRequestFlags(uint32_t drawFlags, int32_t screenMode, bool refresh60);
// The request bit of one depth: 8 -> 0x1, 16 -> 0x2, 24 -> 0x4, 32 -> 0x8; 0 for others.
uint32_t depthRequestBit(int32_t bitCount);
// bitCount adjusted to the depth bits of an Init_DrawSystem result; 8 (or any other value than
// 16, 24 and 32) is kept.
int32_t adjustBitCount(int32_t bitCount, uint32_t resultFlags);

// Loads the draw system: the first module in "DLL" that answers drawSystemName (compareNames)
// and exports all nine entry points; else the native module; a module whose Init_DrawSystem
// answers 0 is released and replaced by the native module, and when the native module cannot
// start (no platform backend) by the inert Default system. Returns 1 (a game without a "DLL"
// directory or without modules runs with the native module). entry must be empty (not loaded).
int loadDrawSystem(DrawSystemEntry& entry, const DrawStart& start, DrawOutcome* outcome);

// Release_DrawSystem, free the module and clear the record. An empty entry is left alone.
void releaseDrawSystem(DrawSystemEntry& entry);

// Before the host touches the visible screen outside the frame: with FLIP on and the parity
// clear, Flip once; then the parity is set.
void flipParity(const DrawSystemEntry& entry, uint32_t& drawFlags);
// The frame's present: with FLIP on, Flip and toggle the parity.
void flipFrame(const DrawSystemEntry& entry, uint32_t& drawFlags);

// Shows the current picture before a dialog or message box (the body of the
// host().prepareForDialog hook, which the core sets): nothing without a screen surface or without
// FLIP; with the parity clear, Blt the back buffer's client rectangle to the visible screen at
// (0, menuHeight), Flip and set the parity; then lock the screen surface to refresh
// *pixelAddress and unlock it.
void prepareScreenForDialog(const DrawSystemEntry& entry, uint32_t& drawFlags,
                            abi::DrawSurface* screen, uint8_t** pixelAddress, int clientWidth,
                            int clientHeight, int menuHeight);

// Control 3 without a surface: 1 when the answer has a bit of 0x30 and a bit of 0x3.
int canRestoreDisplay(const DrawSystemEntry& entry);

// The screen surface set-up: Control 10 on screen; lock the whole surface to record its first
// pixel in *pixelAddress (null when the lock answers none), unlock; query the pixel format into
// format and overwrite its four-character code with the red, green and blue shifts. The format
// also becomes the one the built-in "MixBlend" reads. 0 when Control 10 fails.
int setUpScreenSurface(const DrawSystemEntry& entry, abi::DrawSurface& screen,
                       abi::PixelFormatRecord& format, uint8_t** pixelAddress);

// The index of the lowest set bit of mask (mask non-zero).
uint8_t lowestBit(uint32_t mask);

// Frees the module (without calling it) and zeroes the record.
void clearDrawSystemEntry(DrawSystemEntry& entry);

// Installs the inert Default draw system in entry (used as the last fallback).
void installDefaultDrawSystem(DrawSystemEntry& entry);

}  // namespace tov
