// The save commands: MakeSave, Save, Load, CheckSaveData and ReSetSaveData.
#include "core/save_commands.h"

#include <cstdio>

#include "core/engine_system.h"
#include "core/save_files.h"
#include "core/save_snapshot.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/variables.h"

namespace tov {

namespace {

// Save handlers run in two stages: MakeSave freezes the running game into an encoded snapshot held
// in memory, and Save later writes that snapshot to a slot together with freshly built menu info.
// CheckSaveData and ReSetSaveData work on the info part of a slot file, while Load merely raises a
// request in the script state. The slot number comes first in the argument list, and BuildSaveInfo
// or ApplySaveInfo then consumes what follows it, so the order of these calls is part of the
// command syntax. The handlers that touch slot files need the engine pointer that
// RegisterSaveCommands stores.
EngineSystem* engineOf(CommandContext& c) {
    return c.game ? c.game->saves.engine : nullptr;
}

// The slot argument; false when there is none.
bool slotArgument(ScriptState& s, uint32_t* slot) {
    int32_t n = 0;
    if (!GetArgInt(s, &n)) return false;
    *slot = static_cast<uint32_t>(n);
    return true;
}

int CmdMakeSave(CommandContext& c) {
    if (!c.game) return kCommandFailed;
    GameState& g = *c.game;
    ScriptState& s = c.script;
    // The resume position has to be stored before CaptureSnapshot runs, or the snapshot would hold
    // the previous one.
    if (s.contextStack) s.savePoint = s.contextStack->pos;
    size_t dropped = 0;
    g.saves.snapshot = EncodeSnapshot(CaptureSnapshot(g), &dropped);
    if (dropped)
        std::fprintf(stderr, "tov: MakeSave: %zu triggers with more than 127 steps are not kept\n",
                     dropped);
    // Cleared after the capture, so this reset is not part of the snapshot just taken.
    SetFlagVar(s, s.systemVariables, "LoadFlag", 0);
    return kCommandFinished;
}

int CmdSave(CommandContext& c) {
    EngineSystem* e = engineOf(c);
    if (!e) return kCommandFailed;
    GameState& g = *c.game;
    uint32_t slot = 0;
    if (!slotArgument(c.script, &slot)) return kCommandFailed;
    // Built before saveSlot changes and before anything is written, so a bad item argument fails
    // the command with the slot file untouched.
    std::optional<std::vector<uint8_t>> info = BuildSaveInfo(g);
    if (!info) return kCommandFailed;
    g.saves.saveSlot = slot;
    const std::string_view infoBytes(reinterpret_cast<const char*>(info->data()), info->size());
    // A failed write has told the player and kept the old file; the game goes on.
    WriteSlotFile(*e, slot, EncodeSaveFile(e->config.saveFileKey, infoBytes, g.saves.snapshot));
    return kCommandFinished;
}

int CmdLoad(CommandContext& c) {
    if (!c.game) return kCommandFailed;
    ScriptState& s = c.script;
    // Called again only when the load was refused: the game goes on after the command.
    if (s.step != 0) return kCommandFinished;
    uint32_t slot = 0;
    if (!slotArgument(s, &slot)) return kCommandFailed;
    c.game->saves.saveSlot = slot;
    // Nothing is read here. The request is left in the script state, and returning kCommandRunning
    // with step at 1 keeps the command pending until it is acted on.
    s.status |= kStatusLoadRequested;
    s.status &= ~kStatusLocked;
    s.loadRequest = kLoadRead;
    s.step = 1;
    return kCommandRunning;
}

int CmdCheckSaveData(CommandContext& c) {
    EngineSystem* e = engineOf(c);
    if (!e) return kCommandFailed;
    uint32_t slot = 0;
    if (!slotArgument(c.script, &slot)) return kCommandFailed;
    // Stays empty when the file is missing or cannot be decoded. A missing file is an ordinary
    // empty slot and brings up no message.
    std::optional<std::vector<InfoItem>> items;
    if (std::optional<std::vector<uint8_t>> file = ReadSlotFile(*e, slot)) {
        auto parts = DecodeSaveFile(file->data(), file->size(), e->config.saveFileKey, true);
        if (parts.ok()) {
            auto decoded = DecodeInfo(parts->info.data(), parts->info.size());
            if (decoded.ok()) items = std::move(*decoded);
        }
        if (!items) {
            const bool other = !parts.ok() && parts.error() == SaveFileError::OtherGame;
            std::fprintf(stderr, "tov: the info of %s is not read: %s\n",
                         SaveFileName(slot).c_str(),
                         saveFileErrorText(parts.ok() ? SaveFileError::BadInfo : parts.error()));
            ShowSlotMessage(
                slot,
                other ? "セーブファイルが破損しています。" : "データの読み込みに失敗しました。",
                other ? "" : "load error");
        }
    }
    // A null list makes ApplySaveInfo blank the listed variables and thumbnail areas, so the menu
    // does not keep showing another slot's data.
    return ApplySaveInfo(*c.game, items ? &*items : nullptr);
}

int CmdReSetSaveData(CommandContext& c) {
    EngineSystem* e = engineOf(c);
    if (!e) return kCommandFailed;
    uint32_t slot = 0;
    if (!slotArgument(c.script, &slot)) return kCommandFailed;
    // The arguments are consumed before the file is looked for, so a malformed list fails the
    // command whether or not the slot exists.
    std::optional<std::vector<uint8_t>> info = BuildSaveInfo(*c.game);
    if (!info) return kCommandFailed;
    std::optional<std::vector<uint8_t>> file = ReadSlotFile(*e, slot);
    if (!file) {
        std::fprintf(stderr, "tov: ReSetSaveData: there is no %s\n", SaveFileName(slot).c_str());
        ShowSaveFailure(slot);
        return kCommandFinished;
    }
    const std::string_view infoBytes(reinterpret_cast<const char*>(info->data()), info->size());
    // Works on the bytes of the existing file; the snapshot in memory is not used, so no MakeSave
    // is needed first.
    auto replaced = ReplaceSaveInfo(file->data(), file->size(), infoBytes);
    if (!replaced.ok()) {
        std::fprintf(stderr, "tov: ReSetSaveData: %s is kept as it is: %s\n",
                     SaveFileName(slot).c_str(), saveFileErrorText(replaced.error()));
        ShowSlotMessage(slot, "データの読み込みに失敗しました。", "load error");
        return kCommandFinished;
    }
    // ReadSlotFile may have found the file in the game's own SAVEDATA, but the result goes to the
    // save data directory, which is searched first from then on.
    WriteSlotFile(*e, slot, *replaced);
    return kCommandFinished;
}

}  // namespace

void RegisterSaveCommands(EngineSystem& e) {
    // The address is kept, so the engine must stay in place for as long as these commands can run.
    e.game.saves.engine = &e;
    CommandTable& commands = e.game.script.commands;
    commands.SetCommandHandler("MakeSave", &CmdMakeSave);
    commands.SetCommandHandler("Save", &CmdSave);
    commands.SetCommandHandler("Load", &CmdLoad);
    commands.SetCommandHandler("CheckSaveData", &CmdCheckSaveData);
    commands.SetCommandHandler("ReSetSaveData", &CmdReSetSaveData);
}

}  // namespace tov
