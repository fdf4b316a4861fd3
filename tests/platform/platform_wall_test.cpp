// Tests of tools/check_platform_wall.sh on a scratch tree: what it lets pass and what it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/platform_temp_dir.h"

namespace tov::platform {
namespace {

using test::PlatformTempDir;

// Runs the check on a tree holding one file outside src/platform; its exit status.
int checkTree(const std::string& source) {
    // The script is copied into the scratch tree and started by that path, with no argument and no
    // change of directory, so its own location is what points it at this tree.
    PlatformTempDir tree;
    std::filesystem::create_directories(tree.path() + "/tools");
    std::filesystem::copy_file(std::string(TOV_SOURCE_DIR) + "/tools/check_platform_wall.sh",
                               tree.path() + "/tools/check_platform_wall.sh");
    tree.write("src/core/code.cpp", source);
    // This file holds a refused header and a refused call, so a case that expects 0 also proves
    // that src/platform is exempt.
    tree.write("src/platform/posix/allowed.cpp", "#include <unistd.h>\nint x = getenv(\"A\");\n");
    std::string command = "bash '" + tree.path() + "/tools/check_platform_wall.sh' >/dev/null";
    int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code. A shell ended by a signal yields -1,
    // which matches neither expected result and fails the case.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlatformWall, RefusesOsHeadersAndCallsOutsideThePlatform) {
    // Calls in comments, in string literals or after "." and "->" pass; spacing, a "std::" or "::"
    // prefix and a macro body do not hide a real one.
    const std::pair<const char*, int> cases[] = {
        {"#include <vector>\n#include \"platform/platform.h\"\nint main() {}\n", 0},
        {"// the running system (see the table)\n", 0},
        {"const char* s = \"getenv(HOME) and fopen(x)\";\n", 0},
        {"/* chdir(\n  dir) */ int a;\n", 0},
        {"int v = settings.system(1) + p->popen(2);\n", 0},
        {"#include <unistd.h>\n", 1},
        {"#  include <sys/stat.h>\n", 1},
        {"#include <SDL.h>\n", 1},
        {"#include <ft2build.h>\n", 1},
        {"#include <dlfcn.h>\n", 1},
        {"int f() { return std::system(\"ls\"); }\n", 1},
        {"auto h = getenv (\"HOME\");\n", 1},
        {"FILE* f = ::fopen(\"x\", \"r\");\n", 1},
        {"#define HOME getenv(\"HOME\")\n", 1},
        {"void g() { chdir(\"/\"); }\n", 1},
    };
    for (const auto& [source, status] : cases) EXPECT_EQ(checkTree(source), status) << source;
}

}  // namespace
}  // namespace tov::platform
