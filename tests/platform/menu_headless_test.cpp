// Tests of the game menu in the headless backend: the model it keeps, when the bar shows, and
// the items a player can choose.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace tov::platform {
namespace {

MenuItem command(uint32_t id, const char* text, bool greyed = false, bool checked = false) {
    MenuItem item;
    item.id = id;
    item.text = text;
    item.greyed = greyed;
    item.checked = checked;
    return item;
}

MenuItem popup(const char* text, std::vector<MenuItem> children, bool greyed = false) {
    MenuItem item;
    item.text = text;
    item.popup = true;
    item.greyed = greyed;
    item.children = std::move(children);
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

// A bar shaped like the game menu: a pop-up with a sub-menu, a greyed label and a separator,
// a greyed pop-up, and command items on the bar itself.
std::vector<MenuItem> sampleBar() {
    return {
        popup("\x83\x51\x81\x5B\x83\x80",  // "ゲーム"
              {command(40013, "window", false, true), command(40014, "full"),
               popup("sub", {command(40070, "label", true), command(40015, "16"), separator(),
                             command(40071, "60Hz")})}),
        popup("locked", {command(500, "inside a greyed pop-up")}, true),
        command(40024, "title"),
        command(40012, "quit"),
    };
}

std::vector<int> menuEvents(Backend& backend) {
    std::vector<int> ids;
    WindowEvent event;
    while (backend.pollEvent(&event))
        if (event.type == EventType::Menu) ids.push_back(event.value);
    return ids;
}

TEST(MenuHeadless, KeepsTheModelAndShowsItByTheScreenMode) {
    HeadlessOptions options;
    options.menuBarHeight = 19;
    auto backend = createHeadlessBackend(options);
    EXPECT_EQ(backend->menuBarHeight(), 0);  // no menu, no band
    EXPECT_FALSE(backend->menuBarShown());
    ASSERT_TRUE(backend->openWindow({"t", 64, 48}));

    std::vector<MenuItem> bar = sampleBar();
    backend->setMenu(bar);
    EXPECT_EQ(menuUpdates(*backend), 1);
    std::vector<MenuItem> kept = menuModel(*backend);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].text, "\x83\x51\x81\x5B\x83\x80");
    ASSERT_EQ(kept[0].children.size(), 3u);
    EXPECT_TRUE(kept[0].children[0].checked);
    EXPECT_EQ(kept[0].children[2].children[0].id, 40070u);
    EXPECT_TRUE(kept[0].children[2].children[0].greyed);
    EXPECT_TRUE(kept[0].children[2].children[2].separator);
    EXPECT_EQ(backend->menuBarHeight(), 19);

    // Window mode: shown whenever there is a menu, whatever the visibility flag says.
    EXPECT_FALSE(menuBarVisibleFlag(*backend));
    EXPECT_TRUE(backend->menuBarShown());
    // Full screen: only while the core asks for it; the band stays for the pointer test.
    ASSERT_TRUE(backend->setFullScreen(true));
    EXPECT_FALSE(backend->menuBarShown());
    EXPECT_EQ(backend->menuBarHeight(), 19);
    backend->setMenuBarVisible(true);
    EXPECT_TRUE(menuBarVisibleFlag(*backend));
    EXPECT_TRUE(backend->menuBarShown());
    backend->setMenuBarVisible(false);
    EXPECT_FALSE(backend->menuBarShown());
    ASSERT_TRUE(backend->setFullScreen(false));
    EXPECT_TRUE(backend->menuBarShown());

    // An empty bar removes the menu.
    backend->setMenu({});
    EXPECT_EQ(menuUpdates(*backend), 2);
    EXPECT_TRUE(menuModel(*backend).empty());
    EXPECT_FALSE(backend->menuBarShown());
    EXPECT_EQ(backend->menuBarHeight(), 0);
}

TEST(MenuHeadless, OnlyReachableCommandItemsCanBeChosen) {
    auto backend = createHeadlessBackend();
    ASSERT_TRUE(backend->openWindow({"t", 64, 48}));
    EXPECT_FALSE(chooseMenuItem(*backend, 40013));  // no menu yet
    backend->setMenu(sampleBar());

    const std::pair<uint32_t, bool> cases[] = {
        {40013, true},   // in the pop-up
        {40071, true},   // in the sub-menu, after a separator
        {40024, true},   // on the bar
        {40070, false},  // greyed
        {500, false},    // inside a greyed pop-up
        {0, false},      // pop-ups and separators have no identifier
        {12345, false},  // no such item
    };
    std::vector<int> expected;
    for (const auto& [id, reachable] : cases) {
        EXPECT_EQ(chooseMenuItem(*backend, id), reachable) << id;
        if (reachable) expected.push_back(static_cast<int>(id));
    }
    EXPECT_EQ(menuEvents(*backend), expected);

    // A hidden bar (full screen, not asked for) offers nothing to choose.
    ASSERT_TRUE(backend->setFullScreen(true));
    EXPECT_FALSE(chooseMenuItem(*backend, 40012));
    backend->setMenuBarVisible(true);
    EXPECT_TRUE(chooseMenuItem(*backend, 40012));
    EXPECT_EQ(menuEvents(*backend), std::vector<int>{40012});
}

TEST(MenuHeadless, PopUpsNestedBeyondTheLimitAreOutOfReach) {
    auto backend = createHeadlessBackend();
    ASSERT_TRUE(backend->openWindow({"t", 64, 48}));
    auto nested = [](int depth) {
        std::vector<MenuItem> level{command(7, "deep")};
        for (int i = 0; i < depth; ++i) level = {popup("p", std::move(level))};
        return level;
    };
    backend->setMenu(nested(16));
    EXPECT_TRUE(chooseMenuItem(*backend, 7));
    backend->setMenu(nested(17));
    EXPECT_FALSE(chooseMenuItem(*backend, 7));
}

}  // namespace
}  // namespace tov::platform
