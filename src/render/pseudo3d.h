// Pseudo-3D sprites: the transforms held for sprites (the render state's ProjectionPort once
// installed) and the SetSprF3D command.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "render/sprite_ports.h"
#include "render/transform.h"

namespace tov {

struct CommandTable;
struct RenderState;

// SetSprF3D options.
namespace f3d_option {
inline constexpr uint32_t Vector = 0x1;
inline constexpr uint32_t Angle = 0x2;
inline constexpr uint32_t Axis = 0x3;  // VECTOR and ANGLE together: a turn about an axis
inline constexpr uint32_t Scale = 0x4;
inline constexpr uint32_t SetCamera = 0x8;
inline constexpr uint32_t SetOne = 0x100;
inline constexpr uint32_t Filter = 0x10000000;
inline constexpr uint32_t Release = 0x20000000;
}  // namespace f3d_option

// The option word: its keywords, or a number.
uint32_t F3DOptionsOf(const char* word);

class Pseudo3D final : public ProjectionPort {
  public:
    explicit Pseudo3D(RenderState& state);
    ~Pseudo3D() override;
    Pseudo3D(const Pseudo3D&) = delete;
    Pseudo3D& operator=(const Pseudo3D&) = delete;

    Transform* transform(Sprite& sprite, bool create) override;
    void release(Sprite& sprite) override;
    bool projectedRect(Sprite& sprite, Rect* out) override;
    int drawPerspective(Sprite& sprite, int32_t x, int32_t y, const Rect& source) override;
    int32_t depthKey(Sprite& sprite) override;

  private:
    RenderState& state_;
    std::map<const Sprite*, std::unique_ptr<Transform>> transforms_;
};

// The numbers of one SetSprF3D (read before anything changes).
struct F3DArguments {
    uint32_t options = 0;
    Vec4 v[4];  // by option: the vectors in the order the command takes them
    double angle = 0;
};

// Applies SetSprF3D to a sprite through the render state's projection port; 0 on failure (no
// transform can be had, or the values cannot make one; the transform is then unchanged).
int ApplySetSprF3D(RenderState& state, Sprite* sprite, const F3DArguments& args);

// Installs SetSprF3D into a table that RegisterBuiltinCommands filled.
void RegisterPseudo3DCommands(CommandTable& commands);

}  // namespace tov
