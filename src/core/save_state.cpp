// What saved games keep between commands.
#include "core/save_state.h"

#include "script/script_state.h"

namespace tov {

SaveState::SaveState() = default;
SaveState::~SaveState() = default;

}  // namespace tov
