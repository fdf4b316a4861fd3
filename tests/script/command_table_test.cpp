// Tests of the command table: the built-in list, registration rules and look-up by prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/host.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace tov {
namespace {

// Fills a new CommandTable with the built-ins in each test, then checks numbers, flags,
// registration and the exact and prefix look-ups against it. This handler touches no state and
// returns kCommandFinished, which tells it apart from the kCommandFailed of a built-in whose
// subsystem has installed nothing.
int pluginHandler(CommandContext&) {
    return kCommandFinished;
}

TEST(CommandTable, BuiltinsHaveTheirNumbersAndFlags) {
    ScriptState state;
    CommandContext context{state};
    CommandTable t;
    RegisterBuiltinCommands(t);
    ASSERT_EQ(t.count(), 104u);
    struct Expect {
        const char* name;
        uint16_t number;
        uint32_t flags;
    };
    // Numbers are not unique: Lock and LockSelect share 8, SetNumber and GetStrLen share 16. A
    // name is therefore what identifies an entry here.
    const Expect expected[] = {
        {"Null", 0, 0x0},
        {"Text", 1, 0x1e},
        {"Lock", 8, 0x40002},
        {"LockSelect", 8, 0x40002},
        {"SetNumber", 16, 0x3},
        {"GetStrLen", 16, 0x3},
        {"SkipOff", 30, 0x2},
        {"NoSaveOff", 34, 0xa},
        {"SetSprite", 10030, 0x3},
        {"Effect", 10050, 0x21},
        {"ActionWait", 10076, 0x12},
        {"ScriptEnd", 10080, 0x2},
        {"Load", 10086, 0x13},
        {"String", 10096, 0x3},
        {"Macro", 5, 0x2},
        {"EndMacro", 10098, 0x2},
        {"ClearInterseptMacro", 10103, 0x2},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        CommandEntry* c = t.FindCommandByName(std::string("#") + e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->number, e.number);
        EXPECT_EQ(c->flags, e.flags);
        EXPECT_NE(c->handler, nullptr);
    }
    // A command of a subsystem that has not installed its handler fails rather than pretends.
    EXPECT_EQ(t.FindCommandByName("#SetSprite")->handler(context), kCommandFailed);
    EXPECT_EQ(t.SetCommandHandler("SetSprite", &pluginHandler), 1);
    EXPECT_EQ(t.FindCommandByName("#SetSprite")->handler(context), kCommandFinished);
    EXPECT_EQ(t.SetCommandHandler("NoSuchCommand", &pluginHandler), 0);
}

TEST(CommandTable, PluginRegistrationNumbersAndReplacement) {
    resetHost();
    CommandTable t;
    RegisterBuiltinCommands(t);
    // The next number is 10104, one past the 10103 of ClearInterseptMacro. The name may be given
    // with or without its #, as Sound below shows.
    ASSERT_EQ(t.RegisterCommand(kNextCommandNumber, "#PluginOne", 0x3, &pluginHandler), 1);
    EXPECT_EQ(t.FindCommandByName("#PluginOne")->number, 10104);
    // A plug-in command named like a built-in replaces it and keeps its own number.
    ASSERT_EQ(t.RegisterCommand(kNextCommandNumber, "Sound", 0x2, &pluginHandler), 1);
    // 104 built-ins plus PluginOne make 105: replacing Sound adds no entry, yet it still uses up
    // number 10105.
    EXPECT_EQ(t.count(), 105u);
    CommandEntry* sound = t.FindCommandByName("#Sound");
    EXPECT_EQ(sound->number, 10105);
    EXPECT_EQ(sound->handler, &pluginHandler);
    // Long names are cut to their first 63 bytes.
    std::string longName(70, 'Q');
    ASSERT_EQ(t.RegisterCommand(kNextCommandNumber, longName, 0, &pluginHandler), 1);
    EXPECT_NE(t.FindCommandByName("#" + std::string(63, 'Q')), nullptr);
    // A lone # leaves no name to register, so the call returns 0, and it must do so without
    // setting the host's fatal error.
    EXPECT_EQ(t.RegisterCommand(kNextCommandNumber, "#", 0, &pluginHandler), 0);
    EXPECT_EQ(host().fatalError, 0);
}

TEST(CommandTable, LookupByLongestPrefix) {
    CommandTable t;
    RegisterBuiltinCommands(t);
    struct Case {
        const char* text;
        const char* name;  // null: no command
        // Bytes taken from the text, counting a leading # when there is one: #null gives 5,
        // Endgame gives 3.
        size_t consumed;
    };
    const Case cases[] = {
        {"#Textabc", "Text", 5},
        {"#SetSprTextFontFlag(a)", "SetSprTextFontFlag", 19},
        {"#SetSprText(a)", "SetSprText", 11},
        {"#TextBox(1)", "Text", 5},
        {"Endgame", "End", 3},
        {"wait here", "Wait", 4},
        {"#null", "Null", 5},
        {"#Nothing", nullptr, 0},
        {"\x82\xa0Text", nullptr, 0},
        {"#", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t consumed = 0;
        CommandEntry* e = t.FindCommandPrefix(c.text, &consumed);
        if (!c.name) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, c.name);
        EXPECT_EQ(consumed, c.consumed);
    }
    // The exact look-up is stricter than the prefix one: it requires the # and accepts no text
    // after the name.
    EXPECT_EQ(t.FindCommandByName("Text"), nullptr);
    EXPECT_EQ(t.FindCommandByName("#Textabc"), nullptr);
}

}  // namespace
}  // namespace tov
