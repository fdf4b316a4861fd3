// The F11 screenshot: the main screen image as a Windows bitmap file in "Bmp".
#pragma once

#include <cstdint>

#include "plugin/abi.h"

namespace tov {

struct EngineSystem;

// Numbers the files of one run ("..._0000.bmp" first) and limits them to 10000.
extern int32_t screenshotCounter;

// Writes the surface's pixels (16 and 24 bits as they are, 32 bits as 24-bit files) to
// "YYYYMMDDhhmmss_NNNN.bmp" in "Bmp" below the base directory (created when missing). 1 when a
// file was written; 0, silently, when the surface cannot be locked, its depth is none of the
// three, 10000 files were made in this run, or no file can be written. The current directory
// is the base directory afterwards. Main thread, with the turn held.
int takeScreenshot(EngineSystem& engine, abi::DrawSurface& surface);

}  // namespace tov
