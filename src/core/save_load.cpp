// Loading a saved game between frames, in four stages.
#include "core/save_load.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/host.h"
#include "base/message.h"
#include "config/preprocess.h"
#include "config/script_tables.h"
#include "core/engine_system.h"
#include "core/save_files.h"
#include "core/save_snapshot.h"
#include "core/stored_values.h"
#include "render/frame_entry.h"
#include "render/motion.h"
#include "render/screen_effects.h"
#include "render/sprite_tree.h"
#include "script/interpreter.h"
#include "sound/sound_state.h"

namespace tov {

namespace {

// "メイン" in Shift-JIS: the sprite a load cross-fades on.
constexpr const char* kMainSprite = "\x83\x81\x83\x43\x83\x93";
constexpr int32_t kFadeFrames = 60;

// Writes the reason to stderr only; the callers show the player a message box themselves, with a
// text and caption that fit the failure.
void refuse(uint32_t slot, const char* why) {
    std::fprintf(stderr, "tov: %s is not loaded: %s\n", SaveFileName(slot).c_str(), why);
}

// The contexts of the snapshot opened again, innermost first, each at its stored scene and
// position. Nothing of the running stack is touched.
std::unique_ptr<ScriptContext> rebuildContexts(ScriptState& s, const SaveSnapshot& snapshot,
                                               uint32_t slot, int32_t* depth) {
    // The contexts stay separate in this vector until the last one has passed its checks, so a
    // refusal halfway simply destroys those already opened.
    std::vector<std::unique_ptr<ScriptContext>> made;
    for (const SnapshotContext& saved : snapshot.contexts) {
        // True only for the first entry, the innermost context. It picks the caption of the
        // message boxes, and below it decides whether a waiting command is restored.
        const bool inner = made.empty();
        // Tested before another context is opened, so a chain of exactly kMaxContexts passes and
        // one more is refused.
        if (made.size() >= static_cast<size_t>(kMaxContexts)) {
            refuse(slot, "too many contexts");
            ShowSlotMessage(slot, "データの読み込みに失敗しました。", "dataload p error");
            return nullptr;
        }
        // ownerNameOf stores an empty name for a context without a macro or script entry; such a
        // name skips the lookup and is refused like an unknown one.
        std::unique_ptr<ScriptContext> ctx =
            saved.ownerName.empty() ? nullptr : OpenScriptContext(s, saved.ownerName);
        if (!ctx) {
            refuse(slot, ("no script or macro named " + saved.ownerName).c_str());
            ShowSlotMessage(slot, "イベントの読み込みに失敗しました",
                            inner ? "readevent error" : "eventload p error");
            return nullptr;
        }
        // A macro never runs inside itself; a chain that says so is not this game's.
        for (const auto& other : made) {
            if (ctx->isMacro() && other->isMacro() && other->macro == ctx->macro) {
                refuse(slot, "a macro runs inside itself");
                ShowSlotMessage(slot, "データの読み込みに失敗しました。", "dataload p error");
                return nullptr;
            }
        }
        // The end of the text is a position too: the context ends when it goes on.
        if (saved.position > ctx->length) {
            refuse(slot, "a position lies outside its script");
            ShowSlotMessage(slot, "データの読み込みに失敗しました。",
                            inner ? "dataload error" : "dataload p error");
            return nullptr;
        }
        ctx->pos = saved.position;
        // A scene that cannot be found by name is no reason to refuse: the index stays -1 and the
        // stored position still counts.
        ctx->scene = -1;
        if (ScriptInfo* list = ctx->sceneList()) {
            if (const SceneRecord* scene = FindScene(*list, saved.sceneName.c_str()))
                ctx->scene = static_cast<int32_t>(scene - list->scenes.data());
        }
        // Only outer contexts carry a command and step to go on with; captureContexts writes
        // neither for the innermost, which goes on from the save point.
        if (!inner) {
            ctx->savedCommand = saved.savedCommandName.empty()
                                    ? nullptr
                                    : s.commands.FindCommandByName("#" + saved.savedCommandName);
            ctx->savedStep = static_cast<int32_t>(saved.savedStep);
        }
        made.push_back(std::move(ctx));
    }
    // Linked from the outermost end, because moving an element leaves a null behind. With three
    // contexts, made[1] first takes made[2], then made[0] takes made[1]; the other way round,
    // made[1] would be null when its next is set.
    for (size_t i = made.size(); i-- > 1;) made[i - 1]->next = std::move(made[i]);
    *depth = static_cast<int32_t>(made.size());
    return made.empty() ? nullptr : std::move(made.front());
}

// The macros' own variables, into the tables of the macros of the rebuilt contexts.
void restoreLocals(ScriptState& s, const SaveSnapshot& snapshot) {
    // Walks the new context stack and the snapshot's list in step. They match entry for entry
    // because rebuildContexts made one context per record in the same order, so the stack must
    // already be in place.
    const ScriptContext* ctx = s.contextStack.get();
    for (const SnapshotContext& saved : snapshot.contexts) {
        if (!ctx) return;
        if (saved.hasLocals && ctx->isMacro() && ctx->macro) {
            MacroRecord& macro = *ctx->macro;
            if (!macro.locals) {
                macro.locals = new (std::nothrow) VariableTable;
                if (!macro.locals) {
                    reportOutOfMemory();
                    return;
                }
                if (s.tables) s.tables->releaseLocals = &ReleaseVariableTable;
                BumpVariableGeneration();
            }
            // Stops at the first variable that cannot be created; those before it stay.
            for (const StoredVariable& v : saved.locals)
                if (!CreateVariable(s, *macro.locals, v.name, ValueOf(v))) return;
        }
        ctx = ctx->next.get();
    }
}

// The read stage. ReadPendingLoad does everything that can refuse the load, so a 0 here leaves the
// running game as it was; from the reset on there is no way back, and later failures are only
// reported.
int readAndRestore(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    RenderState& r = g.render;
    std::unique_ptr<PendingLoad> pending = ReadPendingLoad(e, g.saves.saveSlot);
    if (!pending) return 0;

    host().frameTimer.timingReset = 1;
    ResetScriptState(s);
    // A plain assignment, so status bits from before the load do not survive; later steps add to
    // it with |=.
    s.status = kStatusLoadRequested | kStatusWaiting;
    StopAllMusic(g.sound);
    StopAllSounds(g.sound);
    // Comes after the reset, which would otherwise act on the new stack. Only the contexts leave
    // the pending load; its snapshot is still needed here and in finish.
    s.contextStack = std::move(pending->contexts);
    s.contextDepth = pending->depth;
    ScriptContext& top = *s.contextStack;
    s.setCurrentScene(top.sceneList(), top.scene);
    restoreLocals(s, pending->snapshot);
    const ApplyReport report = ApplySnapshot(g, pending->snapshot);
    // Missing pictures or triggers do not end the load: the player is told and the stages go on.
    if (report.missingPictures || report.lostTriggers) {
        std::fprintf(stderr, "tov: %s: %zu pictures and %zu triggers could not be had again\n",
                     SaveFileName(g.saves.saveSlot).c_str(), report.missingPictures,
                     report.lostTriggers);
        ShowSlotMessage(g.saves.saveSlot, "データの読み込みに失敗しました。", "dataload r error");
    }
    // captureContexts stores savePoint as the innermost position, so a snapshot taken before the
    // script moves it on resumes at the same place.
    s.savePoint = top.pos;
    s.currentCommand = nullptr;
    g.text.backlog.clear();
    for (Sprite* sprite : r.topLevel) MarkSpriteChanged(r, sprite);
    s.status |= kStatusSelectLocked;
    // Kept across frames because finish takes the pointer sprite and the music from this snapshot.
    g.saves.pending = std::move(pending);

    Sprite* main = FindSprite(r, kMainSprite);
    // Without the main sprite, or when the effect cannot be prepared, the fade stages are skipped
    // and the next call finishes the load.
    if (!main || !PrepareEffect(r, main)) {
        s.loadRequest = kLoadFinish;
        return 1;
    }
    // Hidden for the fade; finish shows the pointer sprite the snapshot names.
    if (s.cursorSprite) ShowCursorSprite(r, s.cursorSprite, false);
    s.loadRequest = kLoadStartFade;
    return 1;
}

// Runs one call after PrepareEffect and closes that preparation before starting the blend. The
// request is set to kLoadFinish first, so either early return skips the fade but still completes
// the load.
int startFade(GameState& g) {
    ScriptState& s = g.script;
    RenderState& r = g.render;
    Sprite* main = FindSprite(r, kMainSprite);
    s.loadRequest = kLoadFinish;
    if (!main) return 1;
    EndPreparation(r, main);
    if (!r.ports.effect->startEffect(*main, "MixBlend", kFadeFrames, 0, 0)) return 1;
    // The busy flag is what the kLoadFading stage waits on through AnySpriteBusy.
    main->flags |= kSpriteEffectBusy | kSpriteEffectLocked;
    s.effectRunning = 1;
    s.status |= kStatusSelectLocked;
    s.loadRequest = kLoadFading;
    return 1;
}

// Gives back what waited for the fade to end, the pointer sprite and the music, then drops the
// pending load and lifts the selection lock set by the earlier stages.
void finish(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    RenderState& r = g.render;
    if (PendingLoad* pending = g.saves.pending.get()) {
        const SaveSnapshot& snapshot = pending->snapshot;
        // The snapshot holds a name, not a pointer, so the sprite is looked up among those that
        // exist now; if there is none, the current pointer sprite stays.
        if (Sprite* cursor = snapshot.cursorSpriteName.empty()
                                 ? nullptr
                                 : FindSprite(r, snapshot.cursorSpriteName.c_str())) {
            s.cursorSprite = cursor;
            ShowCursorSprite(r, cursor, !(e.config.drawFlags & kDrawFlagSystemCursor));
        }
        SoundState& sound = g.sound;
        if (!snapshot.musicName.empty() && sound.available()) {
            if (SoundSlot* slot =
                    LoadMusic(sound, snapshot.musicName.c_str(), snapshot.musicParam)) {
                CancelMusicFade(sound);
                // While sound is not active the music is still started, at volume 0. The volume is
                // sent before the loop operation, so playback does not begin at another level.
                slot->record.sizeOrVolume.volume = sound.active ? sound.setting("MUSICVOLUME") : 0;
                sound.control(*slot, abi::kSoundOpVolume);
                sound.control(*slot, abi::kSoundOpLoop);
                slot->slotFlags |= kSlotStarted;
            }
        }
    }
    // Frees the snapshot that the block above refers to, so it must follow the last use.
    g.saves.pending.reset();
    SetFlagVar(s, s.systemVariables, "LoadFlag", 1);
    s.status &= ~kStatusSelectLocked;
}

}  // namespace

// Checks in order: the file exists, its container decodes with the game's key, the snapshot inside
// decodes, and its contexts can be opened. Each step needs the result of the one before, and the
// first failure ends the attempt.
std::unique_ptr<PendingLoad> ReadPendingLoad(EngineSystem& e, uint32_t slot) {
    ScriptState& s = e.game.script;
    const std::optional<std::vector<uint8_t>> file = ReadSlotFile(e, slot);
    if (!file) {
        refuse(slot, "there is no such file");
        ShowSlotMessage(slot, "セーブファイルが存在しません。", "SaveFileOpen Error");
        return nullptr;
    }
    auto parts = DecodeSaveFile(file->data(), file->size(), e.config.saveFileKey);
    if (!parts.ok()) {
        refuse(slot, saveFileErrorText(parts.error()));
        if (parts.error() == SaveFileError::OtherGame)
            ShowSlotMessage(slot, "セーブファイルが破損しています。", "");
        else
            ShowSlotMessage(slot, "データの読み込みに失敗しました。", "load error");
        return nullptr;
    }
    auto snapshot = DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size());
    if (!snapshot.ok()) {
        refuse(slot, saveFileErrorText(snapshot.error()));
        ShowSlotMessage(slot, "データの読み込みに失敗しました。", "dataload p error");
        return nullptr;
    }
    auto pending = std::make_unique<PendingLoad>();
    pending->snapshot = std::move(*snapshot);
    pending->contexts = rebuildContexts(s, pending->snapshot, slot, &pending->depth);
    // rebuildContexts has already reported its refusals, so no second message is shown here.
    if (!pending->contexts) return nullptr;
    return pending;
}

// With a fade the calls run kLoadRead, kLoadStartFade, then kLoadFading until no sprite is busy;
// the call that finds them idle falls through and finishes at once. Without a fade, kLoadRead is
// followed directly by kLoadFinish.
int RunPendingLoad(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    switch (s.loadRequest) {
        case kLoadRead:
            return readAndRestore(e);
        case kLoadStartFade:
            return startFade(g);
        case kLoadFading:
            if (AnySpriteBusy(g.render)) return 1;
            s.loadRequest = kLoadFinish;
            [[fallthrough]];
        case kLoadFinish:
            finish(e);
            return 0;
        default:
            g.saves.pending.reset();
            return 0;
    }
}

}  // namespace tov
