// Fuzz target of game path resolution against a fixed tree with links inside and outside it:
// whatever the directory and name (Shift-JIS, UTF-8 or neither), a resolved path lies inside
// the game directory, and the text conversions keep their promises.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Builds a small game directory beside an outside one, then resolves a directory and name taken
// from the input against it. The tree is made once, on the first input, and shared by all later
// ones until it is removed at exit. A resolved path is checked twice: as text against the root as
// spelled, and with its links followed against the canonical root.
struct Tree {
    fs::path base;
    std::string root;
    std::string realRoot;
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    Tree() {
        base = fs::temp_directory_path() / ("tov-path-fuzz-" + std::to_string(getpid()));
        // A tree left by an earlier process with the same id would make the link calls below
        // throw.
        fs::remove_all(base);
        const fs::path game = base / "game";
        const fs::path outside = base / "outside";
        for (const char* dir : {"SCRIPT", "Data/sub", "\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96"})
            fs::create_directories(game / dir);
        fs::create_directories(outside / "deep");
        auto touch = [](const fs::path& p) { tov::platform::writeFileAtomic(p.string(), "x", 1); };
        touch(game / "SCRIPT/start.txt");
        touch(game / "Data/sub/Pic.BMP");
        // The second byte, 0x5C, is also the ASCII backslash, so splitting this name before
        // decoding its Shift-JIS would cut it in two.
        touch(game / "\x95\x5C.txt");
        touch(outside / "start.txt");
        touch(outside / "deep/secret.txt");
        // 0x81 is a Shift-JIS lead byte; with no trail byte after it, this name and the next are
        // neither valid Shift-JIS nor UTF-8, and both lead outside.
        fs::create_directory_symlink(outside, game / "SCRIPT/\x81");
        fs::create_directory_symlink(outside, game / "e\x81");
        fs::create_directory_symlink(outside, game / "Data/out");
        fs::create_directory_symlink(game / "SCRIPT", game / "Data/in");
        fs::create_symlink(outside / "start.txt", game / "file_out.txt");
        fs::create_symlink(game / "loop2", game / "loop1");
        fs::create_symlink(game / "loop1", game / "loop2");
        root = game.string();
        realRoot = fs::canonical(game).string();
    }
};

// The slash is part of the comparison, so that "/tmp/game2" does not count as inside "/tmp/game".
bool inside(const std::string& realRoot, const std::string& path) {
    return path == realRoot || path.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Tree tree;
    if (size < 1) return 0;
    const bool mustExist = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // For "1Data/in\nstart.txt" the odd byte '1' (0x31) sets mustExist, the directory is "Data/in"
    // and the name "start.txt". Without a newline the directory is empty.
    const size_t split = rest.find('\n');
    const std::string_view dir = split == std::string_view::npos ? "" : rest.substr(0, split);
    const std::string_view name = split == std::string_view::npos ? rest : rest.substr(split + 1);

    const tov::platform::Resolved r =
        tov::platform::resolveGamePath(tree.root, dir, name, mustExist);
    if (r.error == tov::platform::PathError::None) {
        if (!inside(tree.root, r.path)) std::abort();
        // What the path names, or for a new file its directory, is really inside.
        std::error_code ec;
        fs::path real = fs::canonical(r.path, ec);
        // A file yet to be made has no canonical path, so its parent stands in; that directory
        // must exist, or the check below aborts.
        if (ec) real = fs::canonical(fs::path(r.path).parent_path(), ec);
        if (ec || !inside(tree.realRoot, real.string())) std::abort();
    } else if (!r.path.empty()) {
        std::abort();
    }
    const std::string utf8 = tov::platform::sjisToUtf8(name);
    if (!tov::platform::isValidUtf8(utf8)) std::abort();
    if (tov::platform::isValidUtf8(name)) (void)tov::platform::utf8ToSjis(name);
    return 0;
}
