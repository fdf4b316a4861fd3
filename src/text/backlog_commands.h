// The backlog's script commands.
#pragma once

#include "script/command_context.h"

namespace tov {

// SetBackLog (keyword, file name): "SOUND" adds a voice mark; any other keyword does nothing.
int CmdSetBackLog(CommandContext& context);
// UnRag (variable x, variable y, sprite): the point into the sprite's unrotated frame.
int CmdUnRag(CommandContext& context);

}  // namespace tov
