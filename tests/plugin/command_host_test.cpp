// Tests of the command plug-in host: which modules load, what their commands become in the
// command table, and the callbacks their handlers use while a script runs.
#include "plugin/command_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/host.h"
#include "plugin_modules.h"
#include "script/command_table.h"
#include "support/plugin_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using test::PluginFixture;
using test::testModule;
using testing::ScriptHarness;

std::string debugLog(const PluginFixture& game) {
    std::optional<std::vector<uint8_t>> bytes =
        platform::readFile(game.dir + "/DebugLog/tov_log.txt");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::vector<std::string> entryNames(const CommandPluginSystem& system) {
    std::vector<std::string> names;
    for (const CommandPluginEntry& e : system.entries) names.push_back(e.name);
    return names;
}

TEST(CommandPlugins, EveryCommandModuleLoadsInOrderAndMisbehavingOnesAreSkipped) {
    PluginFixture game(false);
    // File names give the enumeration order.
    game.installModule(testModule("command_two"), "a_two.tdl");
    game.installModule(testModule("command_tests"), "b_tests.tdl");
    game.installModule(testModule("command_other"), "c_other.tdl");
    game.installModule(testModule("command_bare"), "d_bare.tdl");
    game.installModule(testModule("command_refusing"), "e_refusing.tdl");
    game.installModule(testModule("command_many"), "f_many.tdl");
    game.installModule(testModule("command_unterminated"), "g_unterminated.tdl");
    game.installModule(testModule("effect_pair"), "h_effect.tdl");
    game.write("DLL/i_garbage.tdl", "not a library");

    CommandPluginSystem system;
    // The answer is 1 although several modules are refused: a bad module costs its own commands,
    // not the start of the game.
    ASSERT_EQ(loadCommandPlugins(system), 1);
    EXPECT_EQ(system.loaded, 1);
    EXPECT_EQ(host().fatalError, 0);
    // "Command2", "command0" and "COMMANDx"; the bare word, the refusing module, the one with
    // 5000 commands and the unterminated name are not kept.
    EXPECT_EQ(system.modules.size(), 3u);
    // TestOther stands twice because loading keeps namesakes from different modules: the first is
    // from a_two, the next seven names come from b_tests and the last is from c_other.
    EXPECT_EQ(entryNames(system), (std::vector<std::string>{
                                      "TestOther", "TestArgs", "TestGet", "SetNumber", "TestResult",
                                      "TestBuffers", "TestNoProc", "TestFlags", "TestOther"}));
    // The index counts across modules: TestFlags is the seventh command of its own module, yet
    // gets 7 because the entry from a_two took 0.
    EXPECT_EQ(system.entries[7].index, 7);
    EXPECT_EQ(system.entries[7].flags, 0x3);  // 0x0F03 without the bits that mean nothing
    EXPECT_EQ(system.entries[1].flags, 0x2);
    EXPECT_EQ(system.entries[6].handler, nullptr);
    EXPECT_NE(system.entries[1].handler, nullptr);

    // Interface 2 came first: word 0 was 2 and no callback had been written.
    const auto* two = test::moduleFunction<const abi::CommandHostTable*(TOV_STDCALL*)()>(
        system.modules[0].get(), "TestSeenTable")();
    // Both modules are asked after all loading has ended, so different contents show that the two
    // do not look at one shared table that a later load rewrites.
    EXPECT_EQ(two->interfaceNumber, 2u);
    EXPECT_EQ(two->setVariable, nullptr);
    EXPECT_EQ(two->getArgInt, nullptr);
    // A letter after the word is interface 0, with the callbacks.
    const auto* other = test::moduleFunction<const abi::CommandHostTable*(TOV_STDCALL*)()>(
        system.modules[2].get(), "TestSeenTable")();
    EXPECT_EQ(other->interfaceNumber, 0u);
    EXPECT_NE(other->setVariable, nullptr);
    EXPECT_NE(other->getArgNumberText, nullptr);

    const std::string log = debugLog(game);
    EXPECT_NE(log.find("has no name"), std::string::npos) << log;
    EXPECT_NE(log.find("5000"), std::string::npos) << log;
    EXPECT_NE(log.find("longer than 31"), std::string::npos) << log;
    EXPECT_NE(log.find("TestFlags has unknown flag bits 0xF00"), std::string::npos) << log;
}

TEST(CommandPlugins, AGameWithoutModulesStartsWithNone) {
    PluginFixture game(false);
    CommandPluginSystem system;
    EXPECT_EQ(loadCommandPlugins(system), 1);
    EXPECT_TRUE(system.entries.empty());
    game.write("DLL/readme.txt", "no modules here");
    EXPECT_EQ(loadCommandPlugins(system), 1);
    EXPECT_TRUE(system.entries.empty());
}

// The test module loaded and registered into a script state after the built-in commands; the
// debug log goes to the fixture game.
struct Registered {
    Registered() : game(std::make_unique<PluginFixture>(false)) {
        game->installModule(testModule("command_tests"), "tests.tdl");
        loadCommandPlugins(system);
        harness = std::make_unique<ScriptHarness>();
        // log() reads below game->dir, so the base directory has to point there before a script
        // runs and its messages are looked for.
        host().baseDirectory = game->dir;
        before = harness->state.commands.count();
        registerCommandPlugins(system, harness->state.commands);
        harness->state.ports.modules = &commandModuleRunner();
    }
    // Tests make their target variables here before the script starts, since setting a variable
    // from a handler does not create it.
    VariableRecord* make(const char* name, const Value& v) {
        return CreateVariable(harness->state, harness->state.normalVariables, name, v);
    }
    std::string log() const { return debugLog(*game); }
    // Members are destroyed in reverse order: the harness, whose command table holds handler
    // addresses from the modules, goes before the system that holds those modules, and the fixture
    // game goes last.
    std::unique_ptr<PluginFixture> game;
    CommandPluginSystem system;
    std::unique_ptr<ScriptHarness> harness;
    uint32_t before = 0;
};

Value integer(int32_t i) {
    Value v;
    v.setInt(i);
    return v;
}

TEST(CommandPlugins, CommandsFollowTheBuiltinOnesAndReplaceTheirNamesakes) {
    Registered r;
    // The module brings seven commands. Without TestNoProc six are registered, and SetNumber takes
    // over a built-in entry, so the table grows by five.
    CommandTable& commands = r.harness->state.commands;
    // Six registered: the one without a handler is left out.
    EXPECT_EQ(commands.count(), r.before + 5);  // SetNumber replaces an entry
    CommandEntry* args = commands.FindCommandByName("#TestArgs");
    ASSERT_NE(args, nullptr);
    EXPECT_GE(args->number, 10000 + 104 - 1);
    EXPECT_EQ(args->handler, nullptr);
    EXPECT_NE(args->moduleHandler, nullptr);
    EXPECT_EQ(commands.FindCommandByName("#TestNoProc"), nullptr);
    EXPECT_NE(r.log().find("TestNoProc has no export TestNoProcProc"), std::string::npos)
        << r.log();
    EXPECT_EQ(commands.FindCommandByName("#SetNumber")->moduleHandler, r.system.entries[2].handler);

    // Two variables tell which command ran: "replaced" turning 1 shows the module's handler, and x
    // staying 5 instead of 9 shows that the built-in assignment did not run as well.
    r.make("replaced", integer(0));
    r.make("x", integer(5));
    ASSERT_TRUE(r.harness->start("#SetNumber(x=9)\n#ScriptEnd\n"));
    r.harness->run(5);
    EXPECT_EQ(r.harness->show("replaced"), "i:1");
    EXPECT_EQ(r.harness->show("x"), "i:5");
}

TEST(CommandPlugins, ArgumentGettersReadTheRunningCommandsArguments) {
    Registered r;
    // The start value -1 is neither answer expected of a getter, so a leftover -1 would mean that
    // the handler did not store a result.
    for (const char* name : {"gotRaw",        "gotDecimal",  "gotHex",    "gotFloat", "gotDouble",
                             "gotNumberText", "gotRect",     "gotString", "gotInt",   "gotMore",
                             "vRaw",          "vDecimal",    "vHex",      "vFloat",   "vDouble",
                             "vNumber",       "vNumberText", "vRect",     "vString",  "vInt"})
        r.make(name, integer(-1));
    r.make("n", integer(20));
    // With n = 20, n+1 gives 21, "t"+n gives t20 and n*2 gives 40, so the getters deliver
    // evaluated expressions. The comma inside the quotes does not split the first argument, ff is
    // read as hexadecimal 255, and 1,2,3,4 are four arguments that make up one rectangle. The
    // double 2.25 comes back as the integer 225, a hundred times its value.
    ASSERT_TRUE(r.harness->start(
        "#TestArgs(\"a,b\",12,ff,1.5,2.25,n+1,1,2,3,4,\"t\"+n,n*2)\n#ScriptEnd\n"));
    r.harness->run(5);
    const std::pair<const char*, const char*> expected[] = {
        {"gotRaw", "i:1"},       {"vRaw", "s:a,b"},        {"gotDecimal", "i:1"},
        {"vDecimal", "i:12"},    {"gotHex", "i:1"},        {"vHex", "i:255"},
        {"gotFloat", "i:1"},     {"vFloat", "F:1.500000"}, {"gotDouble", "i:1"},
        {"vDouble", "i:225"},    {"gotNumberText", "i:1"}, {"vNumber", "i:21"},
        {"vNumberText", "s:21"}, {"gotRect", "i:1"},       {"vRect", "i:1234"},
        {"gotString", "i:1"},    {"vString", "s:t20"},     {"gotInt", "i:1"},
        {"vInt", "i:40"},        {"gotMore", "i:0"},
    };
    // show() puts the kind of the value before it, i for an integer, F for a float and s for text,
    // so a right number of the wrong type fails too.
    for (const auto& [name, value] : expected) EXPECT_EQ(r.harness->show(name), value) << name;
}

TEST(CommandPlugins, GetVariableConvertsToTheWantedType) {
    struct Case {
        const char* name;
        int type;
        int result;
        const char* shown;
    };
    // Conversions with type 2 cut toward zero: 1.5 becomes 1 and -2.9 becomes -2, not -3. For
    // "12abc" the leading 12 is still delivered although the result is 0, so a zero result does
    // not by itself mean untouched output. An empty value, type 3 and a missing variable do leave
    // the output as it was.
    const Case cases[] = {
        {"i", 16, 1, "s:7"},        {"i", 8, 1, "s:7"},
        {"f", 16, 1, "s:1.500000"}, {"f", 2, 1, "s:1"},
        {"d", 2, 1, "s:-2"},        {"d", 4, 1, "s:-2.9"},
        {"s", 2, 0, "s:12"},        {"s", 8, 0, "s:12"},
        {"s", 16, 1, "s:12abc"},    {"none", 2, 0, "s:untouched"},
        {"i", 3, 0, "s:untouched"}, {"missing", 2, 0, "s:untouched"},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps one result from passing as the next. The expected
        // texts all begin with "s:", so out, which starts as an integer, must have been written.
        Registered r;
        Value f, d, s;
        f.setFloat(1.5f);
        d.setDouble(-2.9);
        s.setString("12abc");
        r.make("i", integer(7));
        r.make("f", f);
        r.make("d", d);
        r.make("s", s);
        r.make("none", Value());
        r.make("gotGet", integer(-1));
        r.make("out", integer(0));
        ScriptHarness& h = *r.harness;
        ASSERT_TRUE(h.start("#TestGet(" + std::string(c.name) + "," + std::to_string(c.type) +
                            ",out)\n#ScriptEnd\n"));
        h.run(5);
        EXPECT_EQ(h.show("gotGet"), "i:" + std::to_string(c.result)) << c.name << " " << c.type;
        EXPECT_EQ(h.show("out"), c.shown) << c.name << " " << c.type;
    }
}

TEST(CommandPlugins, SetVariableCopiesTextAndCreatesNothing) {
    Registered r;
    r.make("vRaw", integer(0));
    for (const char* name : {"gotRaw", "gotDecimal", "gotHex", "gotFloat", "gotDouble",
                             "gotNumberText", "gotRect", "gotString", "gotInt", "gotMore"})
        r.make(name, integer(0));
    ASSERT_TRUE(r.harness->start("#TestArgs(\"abc\")\n#ScriptEnd\n"));
    r.harness->run(5);
    // The module's buffer is gone with its handler; the variable kept a copy.
    EXPECT_EQ(r.harness->show("vRaw"), "s:abc");
    EXPECT_EQ(r.harness->var("vDecimal"), nullptr);  // no such variable: nothing created
    EXPECT_EQ(r.harness->show("gotDecimal"), "i:0");
}

TEST(CommandPlugins, MisusedCallbacksAnswerZero) {
    Registered r;
    r.make("buffers", integer(0));
    ASSERT_TRUE(r.harness->start("#TestBuffers(\"abc\",1,2)\n#ScriptEnd\n"));
    r.harness->run(5);
    EXPECT_EQ(r.harness->show("buffers"), "i:100");
    EXPECT_EQ(r.harness->var("noSuchVariable"), nullptr);
}

TEST(CommandPlugins, AnUnknownResultEndsTheCommandAndTheScriptGoesOn) {
    Registered r;
    r.make("flagsRan", integer(0));
    // TestFlags serves as the witness: flagsRan turns from 0 to 1 if the script gets past the
    // command with the unknown result.
    ASSERT_TRUE(r.harness->start("#TestResult(7)\n#TestFlags(1)\n#ScriptEnd\n"));
    r.harness->run(10);
    EXPECT_EQ(r.harness->show("flagsRan"), "i:1");
    EXPECT_EQ(host().fatalError, 0);
    EXPECT_NE(r.log().find("TestResult answered the unknown result 7"), std::string::npos)
        << r.log();
}

TEST(CommandPlugins, CallbacksOutsideAHandlerAnswerZero) {
    Registered r;
    // The host's own table is called straight from the test. The fixture has loaded and registered
    // the module but no script is started, so there is no running command to take arguments or
    // variables from.
    const abi::CommandHostTable& table = r.system.table;
    int32_t n = 0;
    char buffer[8];
    EXPECT_EQ(table.getArgInt(&n), 0);
    EXPECT_EQ(table.getArgString(buffer, sizeof buffer), 0);
    EXPECT_EQ(table.getVariable("DEBUG", &n, 2), 0);
}

}  // namespace
}  // namespace tov
