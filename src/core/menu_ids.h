// The command identifiers of the game menu and of the commands posted to the main window.
#pragma once

#include <cstdint>

namespace tov {

// Gives menu items and internal requests their numbers in one shared range, so that a user's menu
// choice and a command posted by the game thread or a script can be told apart by number alone.
// Each value must stay unique. The numbers end below 65536, so the dialog flag at the end, bit 16,
// cannot be mistaken for one of them.
inline constexpr uint32_t kCmdQuit = 40000;
inline constexpr uint32_t kCmdShowMenuBar = 40001;
// Posted with 0 when the pointer enters the client area and 1 when it leaves; the menu bar posts
// it the same way.
inline constexpr uint32_t kCmdSystemCursor = 40002;
inline constexpr uint32_t kCmdToggleScreen = 40003;
inline constexpr uint32_t kCmdReturnToTitleNow = 40004;
inline constexpr uint32_t kCmdTextInputDialog = 40005;
inline constexpr uint32_t kCmdYesNoBox = 40006;
inline constexpr uint32_t kCmdVariableEditor = 40007;
// The Movie script command posts the first to start, the second to stop and the third on the right
// button.
inline constexpr uint32_t kCmdMovie1 = 40008;
inline constexpr uint32_t kCmdMovie2 = 40009;
inline constexpr uint32_t kCmdMovie3 = 40010;
inline constexpr uint32_t kCmdReadSkip = 40011;
inline constexpr uint32_t kCmdClose = 40012;
inline constexpr uint32_t kCmdWindowMode = 40013;
inline constexpr uint32_t kCmdFullScreenMode = 40014;
inline constexpr uint32_t kCmdDepth16 = 40015;
inline constexpr uint32_t kCmdDepth24 = 40016;
inline constexpr uint32_t kCmdDepth32 = 40017;
inline constexpr uint32_t kCmdReturnToTitle = 40024;
inline constexpr uint32_t kCmdFontAntialias = 40051;
inline constexpr uint32_t kCmdFontShadow = 40052;
inline constexpr uint32_t kCmdFontFrame = 40053;
inline constexpr uint32_t kCmdSkipFlagA = 40059;
inline constexpr uint32_t kCmdUseSystemCursor = 40060;
inline constexpr uint32_t kCmdSkipVoice = 40061;
inline constexpr uint32_t kCmdOkBox = 40062;
inline constexpr uint32_t kCmdAutoModeDialog = 40063;
inline constexpr uint32_t kCmdHeroNameDialog = 40064;
inline constexpr uint32_t kCmdHideMenuBar = 40065;
inline constexpr uint32_t kCmdVideoMemory = 40067;
inline constexpr uint32_t kCmdReapplyScreen = 40068;
inline constexpr uint32_t kCmdDepthLabel = 40070;
inline constexpr uint32_t kCmdRefresh60 = 40071;

// The dialog flag a script command waits on while a dialog it opened is up.
inline constexpr uint32_t kDialogShown = 0x10000;

}  // namespace tov
