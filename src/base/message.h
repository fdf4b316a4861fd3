// The message-box service (with the hand-over of the turn), the last-error box and the debug log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tov {

// Message-box style words and answers are the Windows ones (OK 0, yes/no 4, information icon 64;
// answers OK 1, cancel 2, yes 6, no 7).
inline constexpr uint32_t kMessageOk = 0;
inline constexpr uint32_t kMessageYesNo = 4;
inline constexpr uint32_t kMessageInformation = 64;

// Shows a message box (Shift-JIS text and caption; null counts as "") and returns the answer.
// Safe from either thread and before the game thread exists: sets timingReset, gives up the turn
// (loopSignal) while the box is up when the turn exists, prepares the screen, shows the cursor.
// Without a backend (or when it cannot show the box) it goes as answerBox says.
int showMessage(const char* text, const char* caption, uint32_t type);

// The box on a backend (null: none) without the turn and cursor handling: the answer, or where
// no box can be shown at all the safe one (platform::safeAnswer: no confirmation passes by
// itself), with the question written to the debug log and stderr.
int answerBox(platform::Backend* backend, const char* text, const char* caption, uint32_t type);

// showMessage when show is non-zero; otherwise 0 and nothing happens at all.
int showMessageIf(const char* text, const char* caption, uint32_t type, int show);

// Shows the text of the calling thread's last error (errno) under the caption "Error" with the
// information icon; does not touch the turn or the cursor. Returns 1.
int showLastError();

// Makes the visible screen show the current picture before a dialog or message box, through
// host().ui; without a window it does nothing.
void prepareForDialog();

// Writes length bytes of data and one line feed to "tov_log.txt" in "DebugLog" under the base
// directory (created when missing). The first write of a run replaces an earlier file, later
// writes append. 1, or 0 when the file could not be opened. The current directory is kept.
int writeDebugLog(const void* data, size_t length);

// A line for the game's author rather than the player (a stale compiled file, where a script
// failed): printed to stderr as "tov: LINE" and written to the debug log. utf8Line is UTF-8; the
// log gets it in Shift-JIS like the rest of the log.
void authorNotice(const std::string& utf8Line);

// 0 at start; set by the first writeDebugLog of the run. Tests may set it back to 0.
extern int logStarted;

}  // namespace tov
