// The scene list of a script or macro text and the in-memory description of a script file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tov {

struct FileEntry;  // the data index's entry of a file (src/data)

inline constexpr size_t kSceneNameSize = 64;

// One label "#SceneName(name)" of a text.
struct SceneRecord {
    char name[kSceneNameSize] = {};  // at most 63 bytes, zero-terminated; empty for scene 0
    uint32_t offset = 0;    // byte after the label's closing bracket, from the start of the text
    uint32_t furthest = 0;  // largest distance from offset that execution has reached
};

// What the data index knows about a script file (a macro uses only the scene list).
struct ScriptInfo {
    // Scene 0 (unnamed, offset 0) first once BuildSceneList has run, then the labels in text
    // order. Empty only before the list was built.
    std::vector<SceneRecord> scenes;
    // The comment-stripped text before "#Start" (prefix.size() is the prefix length).
    std::string prefix;
    FileEntry* entry = nullptr;  // borrowed: the owning entry of the data index, or null

    uint32_t sceneCount() const { return static_cast<uint32_t>(scenes.size()); }
};

}  // namespace tov
