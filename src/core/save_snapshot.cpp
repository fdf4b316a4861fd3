// The snapshot of a saved game: made from the running game, and put back into it.
#include "core/save_snapshot.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "config/script_info.h"
#include "config/script_tables.h"
#include "core/game_state.h"
#include "core/stored_values.h"
#include "data/index_records.h"
#include "render/actions.h"
#include "render/motion.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"

namespace tov {

namespace {

// Flags that say what is attached to a sprite record of this run. A saved word cannot make them
// true: a text window flag on a sprite that holds an animation would read one as the other.
constexpr uint32_t kLiveFlags = sprite_flag::Group | sprite_flag::Back | sprite_flag::EffectReady |
                                sprite_flag::Busy | sprite_flag::AnimationAttached |
                                sprite_flag::MessageWindow | sprite_flag::TextSprite |
                                sprite_flag::PooledBackImage | 0x400000;

// This name is the key by which a load opens the context again, through OpenScriptContext.
std::string ownerNameOf(const ScriptContext& c) {
    if (c.isMacro()) return c.macro ? c.macro->name : "";
    return c.info && c.info->entry ? c.info->entry->name : "";
}

// Stored by name rather than index; a load searches the script's scene list for it and computes
// the index anew.
std::string sceneNameOf(const ScriptContext& c) {
    const SceneRecord* scene = SceneAt(c.sceneList(), c.scene);
    return scene ? scene->name : "";
}

// Walks from the innermost context outwards, the order in which rebuildContexts and restoreLocals
// read the records.
void captureContexts(const ScriptState& s, SaveSnapshot& out) {
    for (const ScriptContext* c = s.contextStack.get(); c; c = c->next.get()) {
        SnapshotContext& saved = out.contexts.emplace_back();
        saved.ownerName = ownerNameOf(*c);
        saved.sceneName = sceneNameOf(*c);
        if (c == s.contextStack.get()) {
            // The innermost context resumes at the save point, not at the place execution has
            // reached since.
            saved.position = s.savePoint;
        } else {
            // A position past the end is stored as 0, since a load refuses positions greater than
            // the script's length; one equal to the length is kept.
            saved.position = c->pos <= c->length ? c->pos : 0;
            saved.savedCommandName = c->savedCommand ? c->savedCommand->name : "";
            saved.savedStep = static_cast<uint32_t>(c->savedStep);
        }
        if (c->isMacro() && c->macro && c->macro->locals) {
            // Set even for an empty table, so that a load makes the table again although there is
            // nothing to put in it.
            saved.hasLocals = true;
            const VariableTable& locals = *c->macro->locals;
            saved.locals.reserve(locals.count());
            for (uint32_t i = 0; i < locals.count(); ++i)
                saved.locals.push_back(StoredOf(*locals.at(i)));
        }
    }
}

// Fills the thirteen state words in the order applySprite reads them back by index; a change to
// one side needs the same change to the other.
SnapshotSprite captureSprite(const std::string& name, Sprite& sprite) {
    SnapshotSprite out;
    out.name = name;
    int32_t hotX = 0, hotY = 0;
    // The position is stored without the animation's hot spot: x 110 with a hot spot of 10 is kept
    // as 100, and applySprite adds the hot spot valid at that time.
    AnimationHotSpot(sprite, &hotX, &hotY);
    // Four bytes share the first word, shown lowest and zsort highest: shown 1, both spare bytes 0
    // and zsort 2 give 0x02000001.
    out.state = {uint32_t{sprite.shown} | uint32_t{sprite.spare[0]} << 8 |
                     uint32_t{sprite.spare[1]} << 16 | uint32_t{sprite.zsort} << 24,
                 sprite.flags,
                 sprite.mode,
                 sprite.level,
                 static_cast<uint32_t>(sprite.reRect.left),
                 sprite.colour(),
                 sprite.colourLevel(),
                 static_cast<uint32_t>(wrapSub(sprite.x, hotX)),
                 static_cast<uint32_t>(wrapSub(sprite.y, hotY)),
                 static_cast<uint32_t>(sprite.rect.left),
                 static_cast<uint32_t>(sprite.rect.top),
                 static_cast<uint32_t>(sprite.rect.right),
                 static_cast<uint32_t>(sprite.rect.bottom)};
    if (const MotionList* list = MotionsOf(sprite)) {
        // The records follow StoredMotionOrder, not necessarily the list's own order;
        // RestoreStoredMotions receives them in that sequence.
        const std::vector<const Motion*> order = StoredMotionOrder(*list);
        out.motions.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            WriteMotionRecord(*order[i], out.motions[i].data());
    }
    if (out.hasTextWindow()) {
        if (const TextWindow* w = TextWindowOf(&sprite); w && w->buffer) {
            out.text.assign(w->text(), w->length);
            out.textShown = w->shown;
        }
    }
    return out;
}

// Keeps how to make the picture again, not its pixels: a fill colour or a file name, plus the file
// of the mask. The filled flag tells applyImage which of the two to use.
SnapshotImage captureImage(const std::string& name, const SpriteImage& image) {
    SnapshotImage out;
    out.name = name;
    if (image.imageFlags & kImageFilled) {
        out.fillColour = image.source;
    } else if (image.sourceName[0]) {
        out.filled = false;
        out.sourceFile = image.sourceName;
    }
    if (image.mask) out.maskFile = image.mask->sourceName;
    return out;
}

// Overwrites a sprite that exists now with its record. Flags and rectangle come first, then
// position, motions and text, and at the end the sprite is marked changed.
void applySprite(GameState& g, Sprite& sprite, const SnapshotSprite& saved) {
    RenderState& r = g.render;
    const auto& w = saved.state;
    sprite.shown = static_cast<uint8_t>(w[0]);
    sprite.spare[0] = static_cast<uint8_t>(w[0] >> 8);
    sprite.spare[1] = static_cast<uint8_t>(w[0] >> 16);
    sprite.zsort = static_cast<uint8_t>(w[0] >> 24);
    // Bits in kLiveFlags come from the running sprite and the others from the record. If the
    // record has MessageWindow set but the sprite does not, it stays clear.
    sprite.flags = (w[1] & ~kLiveFlags) | (sprite.flags & kLiveFlags);
    sprite.mode = w[2];
    // Translucency runs 0 to 256; SetSprTrance takes nothing else, and neither does a load.
    if (w[3] <= 256) sprite.level = w[3];
    sprite.reRect.left = static_cast<int32_t>(w[4]);
    sprite.setColour(w[5]);
    sprite.setColourLevel(w[6]);
    sprite.x = static_cast<int32_t>(w[7]);
    sprite.y = static_cast<int32_t>(w[8]);
    sprite.rect = {static_cast<int32_t>(w[9]), static_cast<int32_t>(w[10]),
                   static_cast<int32_t>(w[11]), static_cast<int32_t>(w[12])};
    int32_t hotX = 0, hotY = 0;
    AnimationHotSpot(sprite, &hotX, &hotY);
    // Uses the hot spot of the animation attached now: a stored x of 100 becomes 104 if that is 4,
    // even if it was 10 when saved.
    sprite.x = wrapAdd(sprite.x, hotX);
    sprite.y = wrapAdd(sprite.y, hotY);

    // Done even when the record has no motions, so that a sprite saved at rest does not go on
    // moving.
    StopMotions(sprite);
    if (!saved.motions.empty()) {
        std::vector<std::unique_ptr<Motion>> read;
        read.reserve(saved.motions.size());
        for (const auto& record : saved.motions)
            read.push_back(std::make_unique<Motion>(ReadMotionRecord(record.data())));
        auto list = std::make_unique<MotionList>();
        RestoreStoredMotions(*list, std::move(read));
        // The sprite's motions pointer takes over the list; until here the unique_ptr owns it.
        sprite.motions = list.release();
    }
    if (saved.hasTextWindow()) {
        // Text goes back only if the record has a text window and the sprite has one now;
        // otherwise the saved text is dropped.
        if (TextWindow* window = TextWindowOf(&sprite))
            RestoreTextWindow(*window, saved.text, saved.textShown);
    }
    MarkSpriteChanged(r, &sprite);
}

// False when the picture or its mask cannot be loaded. A mask failure comes after the picture was
// already replaced, so the new picture stays.
bool applyImage(RenderState& r, SpriteImage& image, const SnapshotImage& saved) {
    if (saved.filled) {
        FillImage(r, &image, saved.fillColour);
    } else if (!LoadImage(r, &image, saved.sourceFile.c_str(), 0, 0)) {
        return false;
    }
    if (!saved.maskFile.empty())
        return MaskFromPicture(r, &image, saved.maskFile.c_str(), nullptr) != 0;
    return true;
}

}  // namespace

// Reads each part of the running game into names and plain values, with no pointers, so the result
// can be encoded and applied in another run.
SaveSnapshot CaptureSnapshot(GameState& g) {
    SaveSnapshot out;
    ScriptState& s = g.script;
    RenderState& r = g.render;
    captureContexts(s, out);
    out.variables.reserve(s.normalVariables.count());
    for (uint32_t i = 0; i < s.normalVariables.count(); ++i)
        out.variables.push_back(StoredOf(*s.normalVariables.at(i)));
    out.sprites.reserve(r.names.size());
    // In the order they were made, which a game that makes its scene again repeats; a record
    // whose name another took over cannot be found by it and is left out.
    for (Sprite* sprite : r.sprites)
        if (FindSprite(r, sprite->name) == sprite)
            out.sprites.push_back(captureSprite(sprite->name, *sprite));
    out.images.reserve(r.images.size());
    // Images are keyed by name, and ApplySnapshot looks them up in r.images by the same key.
    for (const auto& [name, image] : r.images) out.images.push_back(captureImage(name, *image));
    for (SavedTrigger& t : CollectRestoreRecords(r))
        out.triggers.push_back({t.record, std::move(t.actionNames)});
    if (g.text.messageWindow && g.text.messageWindow->owner)
        out.windowSpriteName = g.text.messageWindow->owner->name;
    if (s.cursorSprite) out.cursorSpriteName = s.cursorSprite->name;
    // The name and its parameter belong together; the last load stage passes both to LoadMusic.
    out.musicName = PlayingMusicInfo(g.sound, &out.musicParam);
    return out;
}

// Runs after the reset. The pointer sprite and music are not handled here but in the last load
// stage, after the fade.
ApplyReport ApplySnapshot(GameState& g, const SaveSnapshot& snapshot) {
    ScriptState& s = g.script;
    RenderState& r = g.render;
    ApplyReport report;
    for (const StoredVariable& v : snapshot.variables)
        if (!CreateVariable(s, s.normalVariables, v.name, ValueOf(v))) return report;
    for (const SnapshotSprite& saved : snapshot.sprites)
        if (Sprite* sprite = FindSprite(r, saved.name.c_str())) applySprite(g, *sprite, saved);
    for (const SnapshotImage& saved : snapshot.images) {
        const auto it = r.images.find(saved.name);
        // Only a failed picture or mask is counted; an image whose name does not exist now is
        // passed over without a count.
        if (it != r.images.end() && !applyImage(r, *it->second, saved)) ++report.missingPictures;
    }
    // Comes last, when the sprites and images already have their saved state; a trigger that fails
    // is counted and the rest are still tried.
    for (const SnapshotTrigger& t : snapshot.triggers)
        if (!RestoreTrigger(r, {t.record, t.actionNames})) ++report.lostTriggers;
    return report;
}

}  // namespace tov
