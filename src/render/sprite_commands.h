// The sprite script commands and their registration into the command table.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/command_context.h"

namespace tov {

struct CommandTable;

// Installs the handlers of SetSprite, ReLoadSprite, SpriteSwitch, SetSprPos, ClearSprite,
// ClearScreen, SwapScreen, SetSprTrance, SetSprRect, GetSprPos, GetOnSpriteName, SetSprColor,
// SetSprReRect, SetSprTileRect, ReRectDraw, SetSprMsk and SetMaskSelectSprite into a table that
// RegisterBuiltinCommands filled. The handlers fail when the context has no render state.
void RegisterSpriteCommands(CommandTable& commands);

// The option words: each keyword counts when it occurs anywhere in the word, ASCII case ignored.
uint32_t LayerOptionsOf(std::string_view word, bool* zsort);
uint32_t SpriteOptionsOf(std::string_view word);
uint32_t LoadOptionsOf(std::string_view word);

int CmdSetSprite(CommandContext& context);
// SetCursol (sprite, hot x, hot y): the sprite stands for the pointer; "NULL" ends that.
int CmdSetCursol(CommandContext& context);
int CmdReLoadSprite(CommandContext& context);
int CmdSpriteSwitch(CommandContext& context);
int CmdSetSprPos(CommandContext& context);
int CmdClearSprite(CommandContext& context);
int CmdClearScreen(CommandContext& context);
int CmdSwapScreen(CommandContext& context);
int CmdSetSprTrance(CommandContext& context);
int CmdSetSprRect(CommandContext& context);
int CmdGetSprPos(CommandContext& context);
int CmdGetOnSpriteName(CommandContext& context);
int CmdSetSprColor(CommandContext& context);
int CmdSetSprReRect(CommandContext& context);
int CmdSetSprTileRect(CommandContext& context);
int CmdReRectDraw(CommandContext& context);
int CmdSetSprMsk(CommandContext& context);
int CmdSetMaskSelectSprite(CommandContext& context);

}  // namespace tov
