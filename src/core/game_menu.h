// The game menu (resource 105) as a model the core changes and a backend shows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tov {

// Menu item states of the original's enable call: enabled 0, disabled and grey 3.
inline constexpr uint32_t kMenuStateEnabled = 0;
inline constexpr uint32_t kMenuStateGreyed = 3;

// The items are the platform's menu model, so a backend takes the bar as it is.
using MenuItem = platform::MenuItem;

// The menu bar. Both threads touch it (the game thread through the setting handlers, the main
// thread through commands), so every member takes the lock; readers take a snapshot.
struct GameMenu {
    // Builds the bar from the resource table (the texts converted to Shift-JIS).
    void load();
    // Empties the bar (a window without menu).
    void clear();

    // Check mark by command; 1 when the item exists, 0 otherwise (nothing changes).
    int check(uint32_t id, bool on);
    // kMenuStateEnabled or kMenuStateGreyed by command; 1 when the item exists.
    int enable(uint32_t id, uint32_t state);
    // Inserts into the sub-menu subMenu of the bar (-1: the bar itself) before the item at
    // position (0-based among that level's items; 0 or past the end appends); a null text makes
    // a separator. 1, or 0 when the sub-menu does not exist.
    int append(int subMenu, int position, uint32_t id, const char* text);
    // Removes the first item with the command at that level or below; 1 when one was removed.
    int remove(int subMenu, uint32_t id);

    bool exists(uint32_t id) const;
    bool isChecked(uint32_t id) const;
    bool isGreyed(uint32_t id) const;
    // A copy of the bar; version() changes with every change, so a backend redraws only then.
    std::vector<MenuItem> snapshot() const;
    uint32_t version() const;

  private:
    MenuItem* find(uint32_t id);
    const MenuItem* find(uint32_t id) const;
    std::vector<MenuItem>* level(int subMenu);

    mutable std::mutex mutex_;
    std::vector<MenuItem> bar_;
    uint32_t version_ = 0;
};

// The menu helpers under the names the rest of the engine uses. enabled 1 gives state 0, 0 the
// disabled and grey state 3; subMenu -1 is the bar itself; a null text makes a separator.
inline int enableMenuItem(GameMenu& menu, uint32_t command, int enabled) {
    return menu.enable(command, enabled ? kMenuStateEnabled : kMenuStateGreyed);
}
inline int appendMenuItem(GameMenu& menu, int subMenu, int position, uint32_t command,
                          const char* text) {
    return menu.append(subMenu, position, command, text);
}
inline int deleteMenuItem(GameMenu& menu, int subMenu, uint32_t command) {
    return menu.remove(subMenu, command);
}
inline int checkMenuItem(GameMenu& menu, uint32_t command, bool checked) {
    return menu.check(command, checked);
}

}  // namespace tov
