// Screen effects on sprites: preparing a sprite (its new scene is drawn off-screen), starting,
// stepping and stopping the transition through the effect table, and the Effect commands.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "plugin/abi.h"
#include "render/sprite_ports.h"

namespace tov {

struct CommandTable;
struct EffectEntry;
struct EffectSystemEntry;
struct RenderState;
struct SpriteImage;

// Sprite flags an effect sets: busy (scripts that wait for sprites wait for it) and selection
// locked by this effect.
inline constexpr uint32_t kSpriteEffectBusy = 0x800;
inline constexpr uint32_t kSpriteEffectLocked = 0x400000;

// A transition that never reports its end is ended after this many steps (a minute at 60
// frames a second), so that a waiting script cannot hang on a faulty module.
inline constexpr uint32_t kMaxEffectSteps = 3600;

// What one sprite's effect keeps between frames. The sprite's `effect` field points at params
// (the first member), `effectPlugin` at the table entry.
struct SpriteEffect {
    abi::EffectParams params{};
    abi::PixelFormatRecord format{};
    // The mask record handed to the effect: an abi::EffectMask header and its bytes.
    std::unique_ptr<uint64_t[]> maskRecord;
    size_t maskCapacity = 0;  // bytes after the header
    // Where the effect's pictures start in the images (the sprite's rect, kept inside them).
    int32_t left = 0;
    int32_t top = 0;
    uint32_t steps = 0;
};

// The host side of screen effects; the render state's EffectPort once installed. Effects run
// through the table handed in (null: "MixBlend" alone). The records are owned here.
class ScreenEffects final : public EffectPort {
  public:
    explicit ScreenEffects(RenderState& state);
    ~ScreenEffects() override;
    ScreenEffects(const ScreenEffects&) = delete;
    ScreenEffects& operator=(const ScreenEffects&) = delete;

    // Borrowed; both must outlive their use. effectMode is the player's setting: 1 turns
    // effects off (every effect ends at its first step).
    void setTable(EffectSystemEntry* table) { table_ = table; }
    void setEffectMode(const int32_t* effectMode) { effectMode_ = effectMode; }

    int startEffect(Sprite& sprite, const char* name, int32_t p1, int32_t p2, int32_t p3) override;
    void stepEffect(Sprite& sprite) override;
    void stopEffect(Sprite& sprite) override;
    void release(Sprite& sprite) override;

    // The record of the sprite's effect, or null.
    SpriteEffect* recordOf(const Sprite& sprite);

  private:
    EffectEntry* firstEntry();
    EffectEntry* find(const char* name);
    void fillStatic(Sprite& sprite, SpriteEffect& e, EffectEntry& entry, int32_t p1, int32_t p2,
                    int32_t p3);
    int init(SpriteEffect& e, EffectEntry& entry);
    bool loadMask(Sprite& sprite, SpriteEffect& e);
    bool takeSavedCopy(Sprite& sprite, SpriteEffect& e);
    bool cutShort() const;
    // Calls fn (Effect or EndEffect) with the pictures locked; -1 when a lock failed.
    int32_t callLocked(Sprite& sprite, SpriteEffect& e, abi::EffectFn fn);
    void finish(Sprite& sprite);

    RenderState& state_;
    EffectSystemEntry* table_ = nullptr;
    const int32_t* effectMode_ = nullptr;
    std::unique_ptr<EffectEntry> builtin_;
    std::map<const Sprite*, std::unique_ptr<SpriteEffect>> records_;
};

// SetEffectReady: gives the sprite a back image when it has none, copies its picture there, sets
// the prepared flag and points its descendants' targets at the back image. 0 on failure.
int PrepareEffect(RenderState& state, Sprite* sprite);
// The first half of Effect on a prepared sprite: the flag goes and the descendants draw into the
// shown image again.
void EndPreparation(RenderState& state, Sprite* sprite);

// Installs SetEffectReady and Effect into a table that RegisterBuiltinCommands filled.
void RegisterEffectCommands(CommandTable& commands);

}  // namespace tov
