// The click and auto-mode waits that the text commands share.
#pragma once

namespace tov {

struct ScriptState;

// 1 while the auto-mode delay runs, 0 when it has run out (outside auto mode always 1). The
// delay grows with the text revealed since the last auto wait, within AUTOMIN and AUTOMAX.
int AutoWaitPending(ScriptState& state);
// 1 while a click wait goes on; skip mode, a click and the end of the auto delay end it, and
// text that counts as already read never waits.
int ClickWait(ScriptState& state);
// As ClickWait, but only a click (or already-read text) ends it.
int ClickOnlyWait(ScriptState& state);

}  // namespace tov
