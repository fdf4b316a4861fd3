// The game menu model built from res/game_menu_105.inc, and the menu helpers.
#include "core/game_menu.h"

#include "platform/platform.h"

namespace tov {

namespace {

// Keeps the menu as a tree of items that can be changed and read under one mutex, apart from
// whatever displays it. load turns a flat table into the tree, and the later calls look items up
// by identifier, or pick a level by the position of its popup, and edit them in place. Edits that
// take effect raise version_, so a reader can compare version numbers and fetch a new snapshot
// just when something differs.
struct MenuLine {
    enum Kind { Popup, Item, Separator, End } kind;
    uint32_t id;
    const char* text;  // UTF-8
    uint32_t state;
};

// The included list is expanded into one flat array by these macros. Nesting is expressed by order
// alone: a Popup line opens a level and the matching End line closes it.
constexpr MenuLine kMenu105[] = {
#define TOV_MENU_POPUP(text) {MenuLine::Popup, 0, text, 0},
#define TOV_MENU_ITEM(id, text, state) {MenuLine::Item, id, text, state},
#define TOV_MENU_SEPARATOR() {MenuLine::Separator, 0, nullptr, 0},
#define TOV_MENU_END() {MenuLine::End, 0, nullptr, 0},
#include "../../res/game_menu_105.inc"
#undef TOV_MENU_POPUP
#undef TOV_MENU_ITEM
#undef TOV_MENU_SEPARATOR
#undef TOV_MENU_END
};

// Searches depth first and returns the first match. Popups and separators carry no identifier of
// their own, so they are passed over as results. The pointer leads into the vector and is good
// only until that vector is changed.
MenuItem* findIn(std::vector<MenuItem>& items, uint32_t id) {
    for (MenuItem& item : items) {
        if (!item.popup && !item.separator && item.id == id) return &item;
        if (item.popup)
            if (MenuItem* inner = findIn(item.children, id)) return inner;
    }
    return nullptr;
}

// Returns straight after the erase, since the loop's index and size no longer fit the shortened
// vector. With a duplicate identifier, just the first match goes.
bool removeIn(std::vector<MenuItem>& items, uint32_t id) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].popup && !items[i].separator && items[i].id == id) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        if (items[i].popup && removeIn(items[i].children, id)) return true;
    }
    return false;
}

}  // namespace

void GameMenu::load() {
    std::vector<MenuItem> bar;
    // A stack of the levels being filled, with the bar at the bottom and the innermost open popup
    // on top.
    std::vector<std::vector<MenuItem>*> open{&bar};
    for (const MenuLine& line : kMenu105) {
        std::vector<MenuItem>& into = *open.back();
        switch (line.kind) {
            case MenuLine::Popup: {
                MenuItem popup;
                popup.popup = true;
                popup.text = platform::utf8ToSjis(line.text);
                into.push_back(std::move(popup));
                // This address stays valid while the level is open, because nothing is added to
                // the parent, and so nothing in it moves, until the End line has popped the child.
                open.push_back(&into.back().children);
                break;
            }
            case MenuLine::Item: {
                MenuItem item;
                item.id = line.id;
                item.text = platform::utf8ToSjis(line.text);
                item.greyed = line.state == kMenuStateGreyed;
                into.push_back(std::move(item));
                break;
            }
            case MenuLine::Separator: {
                MenuItem separator;
                separator.separator = true;
                into.push_back(std::move(separator));
                break;
            }
            case MenuLine::End:
                // The bar itself is never popped, so an End line at the outermost level is
                // harmless and back() always has an element.
                if (open.size() > 1) open.pop_back();
                break;
        }
    }
    // The tree is built in a local variable first, so the lock covers just the exchange and
    // readers see either the old menu or the complete new one.
    std::lock_guard lock(mutex_);
    bar_ = std::move(bar);
    ++version_;
}

void GameMenu::clear() {
    std::lock_guard lock(mutex_);
    bar_.clear();
    ++version_;
}

// Takes no lock itself: the callers here already hold mutex_ and must keep it while they use the
// pointer.
MenuItem* GameMenu::find(uint32_t id) {
    return findIn(bar_, id);
}

const MenuItem* GameMenu::find(uint32_t id) const {
    return findIn(const_cast<std::vector<MenuItem>&>(bar_), id);
}

// A negative number means the bar itself. Otherwise popups alone are counted: with a bar of item,
// popup A, popup B, 0 gives A's children, 1 gives B's and 2 gives null.
std::vector<MenuItem>* GameMenu::level(int subMenu) {
    if (subMenu < 0) return &bar_;
    int index = 0;
    for (MenuItem& item : bar_) {
        if (!item.popup) continue;
        if (index++ == subMenu) return &item.children;
    }
    return nullptr;
}

int GameMenu::check(uint32_t id, bool on) {
    std::lock_guard lock(mutex_);
    MenuItem* item = find(id);
    if (!item) return 0;
    // An unchanged mark leaves the version alone, so repeated calls cause no needless refresh, yet
    // still return 1 because the item exists.
    if (item->checked != on) {
        item->checked = on;
        ++version_;
    }
    return 1;
}

int GameMenu::enable(uint32_t id, uint32_t state) {
    std::lock_guard lock(mutex_);
    MenuItem* item = find(id);
    if (!item) return 0;
    bool greyed = state != kMenuStateEnabled;
    if (item->greyed != greyed) {
        item->greyed = greyed;
        ++version_;
    }
    return 1;
}

int GameMenu::append(int subMenu, int position, uint32_t id, const char* text) {
    std::lock_guard lock(mutex_);
    std::vector<MenuItem>* items = level(subMenu);
    if (!items) return 0;
    MenuItem item;
    // A null text makes a separator, and id is then ignored. Other text is stored as given,
    // without the conversion that load applies.
    if (text) {
        item.id = id;
        item.text = text;
    } else {
        item.separator = true;
    }
    // Among three items, position 1 inserts before the second; 0, a negative number or 4 appends
    // at the end. Position 0 therefore does not mean the front.
    if (position > 0 && static_cast<size_t>(position) <= items->size())
        items->insert(items->begin() + position, std::move(item));
    else
        items->push_back(std::move(item));
    ++version_;
    return 1;
}

int GameMenu::remove(int subMenu, uint32_t id) {
    std::lock_guard lock(mutex_);
    std::vector<MenuItem>* items = level(subMenu);
    // The search also enters popups nested below the chosen level, so a negative subMenu covers
    // the whole menu.
    if (!items || !removeIn(*items, id)) return 0;
    ++version_;
    return 1;
}

bool GameMenu::exists(uint32_t id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

bool GameMenu::isChecked(uint32_t id) const {
    std::lock_guard lock(mutex_);
    const MenuItem* item = find(id);
    return item && item->checked;
}

bool GameMenu::isGreyed(uint32_t id) const {
    std::lock_guard lock(mutex_);
    const MenuItem* item = find(id);
    return item && item->greyed;
}

std::vector<MenuItem> GameMenu::snapshot() const {
    std::lock_guard lock(mutex_);
    return bar_;
}

// Version and snapshot are read under separate locks. Reading the version first risks one extra
// refresh at most; the other order could miss a change made in between.
uint32_t GameMenu::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

}  // namespace tov
