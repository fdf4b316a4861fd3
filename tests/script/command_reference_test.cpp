// The authors' command reference against the command table, and docs/commands.md against both.
#include "script/command_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "script/command_table.h"

namespace tov {
namespace {

// Walks the command reference and the registered table in step, so entry i of one has to describe
// entry i of the other, then compares docs/commands.md byte for byte with the Markdown generated
// from the reference. The size check is fatal because the loop indexes both lists with one
// counter.
TEST(CommandReference, EveryCommandOfTheTableHasItsEntryInOrder) {
    CommandTable table;
    RegisterBuiltinCommands(table);
    const auto reference = commandReference();
    ASSERT_EQ(reference.size(), table.entries.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        const CommandReference& c = reference[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, table.entries[i]->name);
        EXPECT_GE(c.minArguments, 0);
        EXPECT_TRUE(c.maxArguments == kAnyArgumentCount || c.maxArguments >= c.minArguments);
        // A command that needs its block is documented with its arguments.
        if (table.entries[i]->flags & kCmdNeedsArgs) {
            EXPECT_GT(c.minArguments, 0);
        }
        EXPECT_EQ(*c.arguments == 0, c.maxArguments == 0);
        EXPECT_NE(std::string(c.example).find(std::string("#") + c.name), std::string::npos)
            << "the example uses the command";
    }
    // The look-up ignores letter case and returns a pointer into the reference itself. Index 16 is
    // SetNumber's place, so a command inserted before it shifts this number.
    EXPECT_EQ(findCommandReference("setnumber"), &reference[16]);
    EXPECT_EQ(findCommandReference("NoSuchCommand"), nullptr);
}

TEST(CommandReference, DocsPageIsGeneratedFromTheTable) {
    const std::string path = std::string(TOV_SOURCE_DIR) + "/docs/commands.md";
    const std::string generated = commandReferenceMarkdown();
    // The temporary stream closes at the end of its statement, so the read below already sees the
    // complete new page.
    if (platform::environment("TOV_REGENERATE_DOCS").value_or("") == "1") {
        std::ofstream(path, std::ios::binary) << generated;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str() == generated)
        << "docs/commands.md differs from the command reference; regenerate it with "
           "TOV_REGENERATE_DOCS=1 build/tests/test_script --gtest_filter='CommandReference*'";
}

}  // namespace
}  // namespace tov
