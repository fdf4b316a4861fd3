// The sprite script commands and their registration into the command table.
#pragma once

#include <cstdint>
#include <string_view>

namespace tov {

struct CommandTable;

// Installs the handlers of SetSprite, ReLoadSprite, SpriteSwitch, SetSprPos, ClearSprite,
// ClearScreen, SwapScreen, SetSprTrance, SetSprRect, GetSprPos, GetOnSpriteName, SetSprColor,
// SetSprReRect, SetSprTileRect, ReRectDraw, SetSprMsk and SetMaskSelectSprite into a table that
// RegisterBuiltinCommands filled. The handlers work on gRender and gScript, which must be set
// while commands run.
void RegisterSpriteCommands(CommandTable& commands);

// The option words: each keyword counts when it occurs anywhere in the word, ASCII case ignored.
uint32_t LayerOptionsOf(std::string_view word, bool* zsort);
uint32_t SpriteOptionsOf(std::string_view word);
uint32_t LoadOptionsOf(std::string_view word);

int CmdSetSprite();
int CmdReLoadSprite();
int CmdSpriteSwitch();
int CmdSetSprPos();
int CmdClearSprite();
int CmdClearScreen();
int CmdSwapScreen();
int CmdSetSprTrance();
int CmdSetSprRect();
int CmdGetSprPos();
int CmdGetOnSpriteName();
int CmdSetSprColor();
int CmdSetSprReRect();
int CmdSetSprTileRect();
int CmdReRectDraw();
int CmdSetSprMsk();
int CmdSetMaskSelectSprite();

}  // namespace tov
