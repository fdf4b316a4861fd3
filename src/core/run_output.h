// What a headless run leaves behind: the variables as JSON, the last frame as PNG, the trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tov {

struct EngineSystem;
struct ScriptState;

// {"normal": {...}, "system": {...}}: each variable as {"type": N, "value": V}; texts are
// converted from Shift-JIS to UTF-8, names too; a variable never assigned has the value null.
std::string variablesJson(const ScriptState& state);

// Writes variablesJson to a host path (replacing the file safely). false when it cannot be written.
bool writeVariablesJson(const ScriptState& state, const std::string& path);

// Encodes 0x00RRGGBB pixels (top row first, pitch = width) as an 8-bit RGB PNG. Empty when the
// size is not positive or the pixels are fewer than width x height.
std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int width, int height);

// Writes what the backend shows as PNG to a host path; false when there is no picture or the
// file cannot be written.
bool writeScreenshot(EngineSystem& engine, const std::string& path);

// A RIFF WAVE file of interleaved 16-bit stereo frames at 44.1 kHz.
std::vector<uint8_t> encodeWave(const std::vector<int16_t>& samples);

// Writes the headless mix recorded so far as a WAVE file; false when it cannot be written.
bool writeAudioOut(EngineSystem& engine, const std::string& path);

}  // namespace tov
