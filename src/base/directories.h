// The engine's current directory: selecting a subdirectory of the game, going back to the base,
// and resolving names against it.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tov {

// Makes the game directory name (a game path relative to the base: Shift-JIS, '\' or '/', any
// ASCII case) the current directory: host().currentDirectory. 1 on success, 0 when it is not an
// existing directory below the base (names leaving the game directory are refused). With create
// 1 a missing directory is made first, every missing level, and entered again. On failure the
// current directory is unchanged.
int selectSubdirectory(const char* name, int create);

// Makes the base directory current again (currentDirectory "").
void restoreBaseDirectory();

// Resolves a game name against the current directory below the base (see
// platform::resolveGamePath). Every file open of the engine goes through here. A null name is
// Invalid.
platform::Resolved resolveInCurrent(const char* name, bool mustExist);

// Creates every directory named by a prefix of path that ends in '\' or '/' (path relative to
// the game path dir below the base); the last component is created only when path ends in a
// separator. 1 when all of them exist afterwards, 0 when one could not be made or is refused.
int createDirectoryLevels(std::string_view dir, const char* path);

}  // namespace tov
