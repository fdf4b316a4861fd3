// The game menu model: the resource's items, the menu helpers and the adaptation to MENUFLAG.
#include <gtest/gtest.h>

#include "config/configuration.h"
#include "core/game_menu.h"
#include "core/menu_ids.h"
#include "core/system_settings.h"
#include "platform/platform.h"

namespace tov {
namespace {

// Searches depth first in menu order and returns a pointer into the vector it was given, so that
// vector must outlive the result. Popups and separators never match by id: a popup is only
// descended into, and nullptr means that no command at any depth has the id.
const MenuItem* findItem(const std::vector<MenuItem>& items, uint32_t id) {
    for (const MenuItem& item : items) {
        if (!item.popup && !item.separator && item.id == id) return &item;
        if (item.popup)
            if (const MenuItem* inner = findItem(item.children, id)) return inner;
    }
    return nullptr;
}

TEST(GameMenu, ResourceHasEveryCommandWithItsTextInShiftJis) {
    GameMenu menu;
    menu.load();
    // Kept in a named local because findItem's results and the fullScreen reference below both
    // point into it.
    const std::vector<MenuItem> bar = menu.snapshot();
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_TRUE(bar[0].popup);
    EXPECT_EQ(bar[0].text, platform::utf8ToSjis("ゲームメニュー"));
    EXPECT_EQ(bar[1].id, kCmdReturnToTitle);
    EXPECT_EQ(bar[2].id, kCmdClose);
    EXPECT_EQ(bar[2].text, platform::utf8ToSjis("終了"));
    struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {
        {40013, "ウィンドウモード"},
        {40014, "フルスクリーンモード"},
        {40070, "画面色数"},
        {40015, "１６ＢＩＴ"},
        {40016, "２４ＢＩＴ"},
        {40017, "３２ＢＩＴ"},
        {40071, "60Hz固定"},
        {40067, "ビデオメモリを使用する"},
        {40051, "アンチエイリアス"},
        {40052, "影"},
        {40053, "枠付き"},
        {40060, "SYSTEMカーソルを使う"},
        {40011, "既読文章をスキップ"},
        {40061, "スキップ時に音声、ＳＥを読み込まない"},
    };
    for (const Case& c : cases) {
        const MenuItem* item = findItem(bar, c.id);
        // Has to be an ASSERT, since the next check dereferences the pointer.
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->text, platform::utf8ToSjis(c.text)) << c.id;
    }
    EXPECT_TRUE(menu.isGreyed(kCmdDepthLabel));
    EXPECT_FALSE(menu.isGreyed(kCmdDepth16));
    // The depth items and 60 Hz share the sub-menu, with a separator before 60 Hz.
    const MenuItem& fullScreen = bar[0].children[2];
    ASSERT_TRUE(fullScreen.popup);
    EXPECT_EQ(fullScreen.text, platform::utf8ToSjis("フルスクリーン時設定"));
    // Also guards the fixed indices 4 and 5 below. The separator at 4 leaves four entries before
    // it, and the 60 Hz item closes the list.
    ASSERT_EQ(fullScreen.children.size(), 6u);
    EXPECT_TRUE(fullScreen.children[4].separator);
    EXPECT_EQ(fullScreen.children[5].id, kCmdRefresh60);
}

TEST(GameMenu, HelpersChangeItemsByCommandAndReportMissingOnes) {
    GameMenu menu;
    menu.load();
    // Read after load(), so only the check() that follows can account for the rise. The size of
    // the step is left open.
    const uint32_t v0 = menu.version();
    EXPECT_EQ(menu.check(kCmdDepth24, true), 1);
    EXPECT_TRUE(menu.isChecked(kCmdDepth24));
    EXPECT_GT(menu.version(), v0);
    EXPECT_EQ(menu.enable(kCmdFullScreenMode, kMenuStateGreyed), 1);
    EXPECT_TRUE(menu.isGreyed(kCmdFullScreenMode));
    EXPECT_EQ(menu.enable(kCmdFullScreenMode, kMenuStateEnabled), 1);
    EXPECT_FALSE(menu.isGreyed(kCmdFullScreenMode));
    // An unknown command is reported as 0 and a change that was made as 1, for check, enable,
    // remove and append alike.
    EXPECT_EQ(menu.check(12345, true), 0);
    EXPECT_EQ(menu.enable(12345, kMenuStateGreyed), 0);
    EXPECT_EQ(menu.remove(0, 12345), 0);
    EXPECT_EQ(menu.append(7, 0, 40100, "x"), 0);  // no such sub-menu

    // The first argument picks the sub-menu by its index in the bar, with -1 for the bar itself.
    // The second is the zero-based position to insert before, so 1 turns popup, title, close into
    // popup, A, title, close. Position 0 cannot mean "first", because it appends.
    EXPECT_EQ(menu.append(-1, 1, 40100, "A"), 1);  // before the second item of the bar
    EXPECT_EQ(menu.snapshot()[1].id, 40100u);
    EXPECT_EQ(menu.append(-1, 0, 40101, "B"), 1);  // 0 appends
    EXPECT_EQ(menu.snapshot().back().id, 40101u);
    EXPECT_EQ(menu.append(0, 0, 0, nullptr), 1);  // a separator
    EXPECT_TRUE(menu.snapshot()[0].children.back().separator);
    EXPECT_EQ(menu.remove(0, kCmdFontShadow), 1);  // found inside a nested sub-menu
    EXPECT_FALSE(menu.exists(kCmdFontShadow));
}

TEST(GameMenu, AdaptationFollowsTheMenuFlags) {
    struct Case {
        uint32_t flags;
        bool autoItem, nameItem, readSkip, voiceSkip;
    } cases[] = {
        {0, false, false, true, true},
        {kConfigFlagSetAuto, true, false, true, true},
        {kConfigFlagSetName, false, true, true, true},
        {kConfigFlagSetAuto | kConfigFlagSetName | kConfigFlagNoReadSkip | kConfigFlagNoVoiceSkip,
         true, true, false, false},
    };
    for (const Case& c : cases) {
        GameMenu menu;
        menu.load();
        // Counted before adaptGameMenu, which changes the menu in place. Each case loads its own
        // menu, so no flags carry over to the next.
        const size_t before = menu.snapshot()[0].children.size();
        adaptGameMenu(menu, c.flags);
        EXPECT_EQ(menu.exists(kCmdAutoModeDialog), c.autoItem) << c.flags;
        EXPECT_EQ(menu.exists(kCmdHeroNameDialog), c.nameItem) << c.flags;
        EXPECT_EQ(menu.exists(kCmdReadSkip), c.readSkip) << c.flags;
        EXPECT_EQ(menu.exists(kCmdSkipVoice), c.voiceSkip) << c.flags;
        const std::vector<MenuItem> items = menu.snapshot()[0].children;
        if (c.autoItem || c.nameItem) {
            // One separator before the added items, auto mode first.
            const size_t added = (c.autoItem ? 1 : 0) + (c.nameItem ? 1 : 0);
            const size_t removed = (c.readSkip ? 0 : 1) + (c.voiceSkip ? 0 : 1);
            // With all four flags set, two items and a separator come in and two items go, so the
            // list ends one longer: before + 1 + 2 - 2.
            ASSERT_EQ(items.size(), before + 1 + added - removed);
            // The added items sit at the very end, so the separator is second from last with one
            // of them and third from last with two.
            EXPECT_TRUE(items[items.size() - added - 1].separator);
            if (c.autoItem && c.nameItem) {
                EXPECT_EQ(items[items.size() - 2].id, kCmdAutoModeDialog);
                EXPECT_EQ(items.back().text, platform::utf8ToSjis("主人公名前設定"));
            }
        } else {
            // Only the case with no flags gets here. A case that only removes skip items would
            // also land in this branch and would need the removed count subtracted.
            EXPECT_EQ(items.size(), before);
        }
    }
}

}  // namespace
}  // namespace tov
