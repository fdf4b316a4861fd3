// The system data file of the running game.
#include "core/system_data_file.h"

#include <cstdio>
#include <cstring>

#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "core/engine_system.h"
#include "core/stored_values.h"
#include "data/system_data.h"
#include "script/variables.h"

namespace tov {

namespace {

std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}

// A directory name for the player's copy: the title (or the game directory's name) with the
// characters that a file name cannot hold replaced.
std::string gameFolderName(EngineSystem& e) {
    // The title is held as Shift-JIS bytes; the rest of this function works on UTF-8, as host
    // paths do.
    std::string name = platform::sjisToUtf8(e.config.scriptTitle.data());
    if (name.empty()) {
        const std::string& base = host().baseDirectory;
        // A base directory "/games/foo" gives "foo", one without a slash is taken whole, and one
        // that ends in a slash leaves an empty name for the last fallback below.
        const size_t slash = base.find_last_of('/');
        name = slash == std::string::npos ? base : base.substr(slash + 1);
    }
    for (char& c : name) {
        // Without the cast, a platform with signed char would see every UTF-8 byte from 0x80 up as
        // negative, hence below 0x20, and turn a Japanese title into underscores.
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    // "." and ".." would lead to the parent folder or out of it instead of naming a folder of
    // their own.
    if (name.empty() || name == "." || name == "..") name = "game";
    return name;
}

// Fills the data index and the system variables from dir. False, for no directory, a missing file
// or a decoding error, makes startSystemData rebuild the index; variables restored before the
// error stay set.
bool readFile(EngineSystem& e, const std::string& dir) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    if (dir.empty()) return false;
    const std::optional<std::vector<uint8_t>> bytes =
        platform::readFile(dir + "/" + kSystemDataFile);
    if (!bytes) return false;
    std::vector<StoredVariable> variables;
    const Result<void, SystemDataError> read = DecodeSystemData(*bytes, g.dataIndex, &variables);
    // Variables read before a damaged spot keep their values, as the file had them.
    for (const StoredVariable& v : variables)
        if (!CreateVariable(s, s.systemVariables, v.name, ValueOf(v))) break;
    if (!read.ok()) {
        std::fprintf(stderr, "tov: %s/%s is not used: %s\n", dir.c_str(), kSystemDataFile,
                     systemDataErrorText(read.error()));
        return false;
    }
    return true;
}

}  // namespace

std::string saveDataDirectory(EngineSystem& e) {
    std::string& cached = e.saveDirectory;
    // The cached path is tested again at each call, so a directory removed during the run is
    // looked for or created anew.
    if (!cached.empty() && platform::isDirectory(cached)) return cached;
    const std::string& base = host().baseDirectory;
    const platform::Resolved own = platform::resolveGamePath(base, "", "SAVEDATA", false);
    // An existing directory is not enough: one that cannot be written falls through to the
    // player's copy.
    if (own.error == platform::PathError::None &&
        (platform::isDirectory(own.path) || platform::makeDirectory(own.path)) &&
        platform::isWritableDirectory(own.path)) {
        return cached = own.path;
    }
    // A game installed read-only keeps the player's data beside the player's other files; saves
    // the game directory already holds are still read from there when the copy has none.
    std::string dir = platform::userDataDirectory() + "/" + gameFolderName(e);
    platform::makeDirectory(dir);
    dir += "/SAVEDATA";
    if (!platform::makeDirectory(dir)) return {};
    return cached = dir;
}

int startSystemData(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    bool rebuild = e.config.rebuildDataIndex;
    // With a rebuild already asked for, the file is not read at all and its variables are not
    // restored. A first run, which has no file yet, also takes the rebuild path.
    if (!rebuild && !readFile(e, saveDataDirectory(e))) rebuild = true;
    // Running out of memory while reading must end here, before a rebuild could replace the file
    // on disk.
    if (host().fatalError) return 0;
    if (!rebuild) {
        VariableRecord* reset = s.systemVariables.lookup("SystemReset", 1);
        if (reset && reset->value.type != kTypeString && reset->value.i != 0) {
            // Cleared before the rebuild, so that the file written at the end holds 0 and the next
            // start does not rebuild again.
            reset->value.setInt(0);
            rebuild = true;
        }
    }
    if (!rebuild) {
        // CheckDataIndex makes each record's directory current in turn, so it has to start from
        // the base directory.
        restoreBaseDirectory();
        // 1 means an archive's write time differs, which the player is told because old saves may
        // misbehave; 2 means an archive or its directory was not found, which rebuilds silently; 0
        // keeps the index as read.
        switch (g.dataIndex.CheckDataIndex()) {
            case 1:
                showMessage(
                    sjis("イベントファイルが更新されました。\nこれまで使用していたセーブデータ"
                         "からゲームを再開すると\n不具合が生じる可能性があります。")
                        .c_str(),
                    sjis("イベントデータ更新").c_str(), kMessageInformation);
                g.dataIndex.ClearDataIndex();
                rebuild = true;
                break;
            case 2:
                g.dataIndex.ClearDataIndex();
                rebuild = true;
                break;
            default:
                break;
        }
    }
    // Tested after the check, so a changed archive still brings up its message in a run that
    // rebuilds anyway.
    if (e.config.configFlags & kConfigFlagInitRun) rebuild = true;
    if (rebuild) {
        g.dataIndex.ClearDataIndex();
        restoreBaseDirectory();
        g.dataIndex.BuildDataIndex(g.tables, e.config.dataDirectory.data());
        // BuildDataIndex may leave the data directory current.
        restoreBaseDirectory();
        if (host().fatalError) return 0;
        // The result is ignored on purpose of starting anyway: the index in memory is complete,
        // and only the next start pays for the missing file.
        writeSystemDataFile(e);
    }
    return 1;
}

int writeSystemDataFile(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    const std::string dir = saveDataDirectory(e);
    if (dir.empty()) {
        // One flag serves both failures in this function, so whichever comes first uses up the
        // run's single message box; the stderr line below is printed each time.
        if (!e.systemDataErrorShown) {
            e.systemDataErrorShown = true;
            showMessage(sjis("ファイルの保存に失敗しました。").c_str(), "file open error",
                        kMessageOk);
        }
        return 0;
    }
    std::vector<StoredVariable> variables;
    variables.reserve(s.systemVariables.count());
    for (uint32_t i = 0; i < s.systemVariables.count(); ++i)
        variables.push_back(StoredOf(*s.systemVariables.at(i)));
    const std::vector<uint8_t> file = EncodeSystemData(g.dataIndex, variables, e.keyRandom);
    if (!platform::writeFileAtomic(dir + "/" + kSystemDataFile, file.data(), file.size())) {
        std::fprintf(stderr, "tov: cannot write %s/%s\n", dir.c_str(), kSystemDataFile);
        if (!e.systemDataErrorShown) {
            e.systemDataErrorShown = true;
            showMessage(sjis("データの書き込みに失敗しました。").c_str(), "save error", kMessageOk);
        }
        return 0;
    }
    return 1;
}

}  // namespace tov
