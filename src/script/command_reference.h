// The authors' reference of the built-in commands: what each takes and does, with an example.
// The lint checks argument counts against it, and docs/commands.md is generated from it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tov {

// No upper bound on the number of arguments.
inline constexpr int kAnyArgumentCount = -1;

struct CommandReference {
    const char* name;
    // Arguments a call must give for the command to do its work; fewer is a command error or
    // does nothing. maxArguments: kAnyArgumentCount when a list runs to the end of the block.
    int minArguments;
    int maxArguments;
    const char* arguments;  // as an author writes them; "" for none
    const char* summary;    // UTF-8
    const char* example;    // UTF-8 script text
};

// One entry per built-in command, in the command table's registration order.
std::span<const CommandReference> commandReference();

// The entry of a command name (compared without regard to ASCII case), or null.
const CommandReference* findCommandReference(std::string_view name);

// docs/commands.md: the reference as Markdown.
std::string commandReferenceMarkdown();

}  // namespace tov
