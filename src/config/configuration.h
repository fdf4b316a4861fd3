// The configuration-owned values of the host object, with their defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tov {

inline constexpr size_t kConfigNameSize = 64;  // titles, plug-in names, scripts, directories
inline constexpr size_t kConfigRegistryKeySize = 256;
inline constexpr size_t kConfigSaveKeySize = 16;
inline constexpr size_t kConfigValueSize = 256;  // a value is handled in this many bytes

// configFlags bits.
inline constexpr uint32_t kConfigFlagSectionSeen = 0x2;
inline constexpr uint32_t kConfigFlagSetName = 0x10;
inline constexpr uint32_t kConfigFlagSetAuto = 0x20;
inline constexpr uint32_t kConfigFlagNoVoiceSkip = 0x40;
inline constexpr uint32_t kConfigFlagNoReadSkip = 0x80;
inline constexpr uint32_t kConfigFlagUnactiveRun = 0x20000000;
inline constexpr uint32_t kConfigFlagInitRun = 0x40000000;
inline constexpr uint32_t kConfigFlagDebug = 0x80000000;

// drawFlags bits.
inline constexpr uint32_t kDrawFlagWindow = 0x1;
inline constexpr uint32_t kDrawFlagFullScreen = 0x2;
inline constexpr uint32_t kDrawFlagVideoMemory = 0x4;
inline constexpr uint32_t kDrawFlagFlip = 0x8;
inline constexpr uint32_t kDrawFlagSystemCursor = 0x10;

// Largest client width or height taken from a configuration; a larger one (like 0 or a negative
// one) gets the default, since no screen image of that size could be made.
inline constexpr int32_t kMaxClientSize = 16384;

inline constexpr uint32_t kWindowStyleDefault = 0x90C00000;      // popup, visible, caption
inline constexpr uint32_t kFullScreenStyleDefault = 0x90000000;  // popup, visible
inline constexpr uint32_t kStyleKeywordDefault = 0x90CA0000;     // the style word "DEFAULT"

// The parts of the main window's descriptor that the configuration sets.
struct WindowConfig {
    std::array<char, kConfigNameSize> title{};  // Shift-JIS, zero-terminated
    int32_t clientWidth = 640;
    int32_t clientHeight = 480;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t style = kWindowStyleDefault;
    uint32_t fullScreenStyle = kFullScreenStyleDefault;  // 0 means the default
    bool menu = false;                                   // the game menu (resource 105) is loaded
};

// The configuration values of the host object. Text fields are Shift-JIS, zero-terminated and
// cut at their size (never inside a double-byte character). The frame timing lives in
// host().frameTimer.
struct Configuration {
    WindowConfig window;
    std::array<char, kConfigNameSize> scriptTitle{};
    std::array<uint8_t, kConfigSaveKeySize> saveFileKey{};
    uint32_t configFlags = 0;
    std::string configText;  // the key section of the text configuration, for the compiled file
    uint32_t inputRequest = 0x202;
    uint16_t inputAux = 0;
    int32_t musicMode = 2;
    std::array<char, kConfigNameSize> soundSystemName{};
    std::array<char, kConfigNameSize> drawSystemName{};
    uint32_t drawFlags = 31;
    int32_t bitCount = 8;
    uint32_t mouseMode = 0;
    uint32_t keyboardMode = 0;
    uint32_t joystickMode = 0;
    int32_t screenMode = 0;  // 1 window, 2 full screen; 0 until set
    int32_t defaultSystemCursor = 0;
    std::array<int32_t, 4> textDefaults{0, 0, 0xFFFFFF, 0};
    std::array<char, kConfigRegistryKeySize> registryKey{};
    std::array<char, kConfigNameSize> startScript{};
    std::array<char, kConfigNameSize> dataDirectory{};
    int32_t otherRun = 0;
    int32_t textConfigLoaded = 0;
    int32_t screenWidth = 0;  // the desktop, from the platform backend
    int32_t screenHeight = 0;
    // Set by applyRegistrySettings: the data index is to be rebuilt at start-up.
    bool rebuildDataIndex = false;
    // The picture budget: pixels of one picture (MAXPICTUREPIXELS) and mebibytes of all image
    // surfaces (MAXIMAGEMEMORY); 0 keeps the engine's default.
    uint32_t maxPicturePixels = 0;
    uint32_t maxImageMemoryMiB = 0;

    // The start-up defaults for a desktop of screenWidth x screenHeight (the window is centred
    // on it); also sets host().frameTimer to 60 frames per second.
    void setDefaults(int32_t desktopWidth, int32_t desktopHeight);
    // size when it is usable (1 .. kMaxClientSize), else fallback.
    static int32_t usableSize(int32_t size, int32_t fallback) {
        return size > 0 && size <= kMaxClientSize ? size : fallback;
    }
    // The four text defaults 0, 0, 0xFFFFFF, 0.
    void resetTextDefaults() { textDefaults = {0, 0, 0xFFFFFF, 0}; }
};

}  // namespace tov
