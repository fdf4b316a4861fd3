// Tests of scripts opened through the data index: loose files in "SCRIPT" with their prefixes.
#include <gtest/gtest.h>

#include <string>

#include "base/host.h"
#include "data/data_index.h"
#include "script/interpreter.h"
#include "support/data_archive.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

// Runs two loose script files through a DataIndex, from the first PushScript() to the return from
// a jump, and then asks for a file that does not exist.
TEST(ScriptLoading, LooseScriptsRunThroughTheDataIndex) {
    test::TempGameDir game;
    game.write("SCRIPT/main.txt",
               std::string("#Define(GOAL,3)\n#Macro(Bump)#SetNumber(n=n+1)#EndMacro\n#Start\n"
                           "#SetNumber(n=0)// count up\n#SceneName(loop)#Bump#IfJump(loop,n<GOAL)\n"
                           "#Jump(next.txt)#SetNumber(back=n)\n"));
    game.write("SCRIPT/next.txt", std::string("#Start#SetNumber(n=n*10)"));
    ScriptHarness h;
    host().baseDirectory = game.path;
    DataIndex index;
    // Without the harness's own script source, the scripts have to come from the data index.
    h.state.ports.scripts = nullptr;
    h.state.dataIndex = &index;
    ASSERT_EQ(PushScript(h.state, "MAIN.TXT"), 1);
    h.run();
    EXPECT_EQ(host().fatalError, 0);
    // Bump counts n from 0 to GOAL, 3, and next.txt multiplies it by 10.
    EXPECT_EQ(h.show("n"), "i:30");
    EXPECT_EQ(h.show("back"), "i:30");
    EXPECT_EQ(PushScript(h.state, "missing.txt"), 0);
    EXPECT_EQ(h.state.contextStack, nullptr);
}

}  // namespace
}  // namespace tov
