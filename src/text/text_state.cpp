// The text state: window ownership, the sprite attachment, the menu's font setting, the backlog.
#include "text/text_state.h"

#include <algorithm>
#include <new>

#include "base/host.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

// Each port is handed back only while it still points at this object's own member, so a port that
// has since been set to something else stays as it is. The null objects put in their place leave
// the surviving states a valid object to call.
TextState::~TextState() {
    if (render && render->ports.content == &spriteContent)
        render->ports.content = &nullSpriteContent();
    if (script && script->ports.messageWindow == &messageLink)
        script->ports.messageWindow = &nullMessageWindow();
}

// The list holds owning pointers, so the returned address stays valid when the vector grows. The
// text buffer is not made here but by InitTextWindow.
TextWindow* TextState::newWindow() {
    auto window = std::unique_ptr<TextWindow>(new (std::nothrow) TextWindow);
    if (!window) {
        reportOutOfMemory();
        return nullptr;
    }
    window->textState = this;
    windows.push_back(std::move(window));
    return windows.back().get();
}

// A pointer that is not in the list erases nothing. The owner sprite's `extra` is not touched
// here, so the caller must not use it afterwards.
void TextState::freeWindow(TextWindow* window) {
    if (!window) return;
    if (messageWindow == window) messageWindow = nullptr;
    // Marks that other windows borrow from the freed one's sprite stay theirs; only this record
    // goes.
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const std::unique_ptr<TextWindow>& w) { return w.get() == window; });
    if (it != windows.end()) windows.erase(it);
}

// The flag is tested before the cast because it is what marks `extra` as a text window;
// InitTextWindow sets both together.
TextWindow* TextWindowOf(const Sprite* sprite) {
    if (!sprite || !(sprite->flags & sprite_flag::MessageWindow) || !sprite->extra) return nullptr;
    return static_cast<TextWindow*>(sprite->extra);
}

void FreeTextAttachments(TextState& text, const FreedSprites& freed) {
    // The windows that go: for some sprites, the one each carries; for all, every window that
    // has an owner (the records are not read then).
    std::vector<const TextWindow*> going;
    if (!freed.all) {
        for (size_t i = 0; i < freed.count; ++i) {
            auto* sprite = const_cast<Sprite*>(freed.sorted[i]);
            TextWindow* window = TextWindowOf(sprite);
            if (!window) continue;
            // With the link cut, a sprite listed twice yields no window the second time.
            sprite->extra = nullptr;
            sprite->flags &= ~(sprite_flag::MessageWindow | sprite_flag::TextSprite);
            going.push_back(window);
        }
        // The binary search below needs this order, and std::less gives unrelated pointers a total
        // order.
        std::sort(going.begin(), going.end(), std::less<>());
    }
    auto goes = [&](const TextWindow* w) {
        // When all sprites go, a window without an owner survives.
        return freed.all ? w->owner != nullptr
                         : std::binary_search(going.begin(), going.end(), w, std::less<>());
    };
    // This pass must come before the erase, as it still compares the addresses of the records that
    // go.
    for (auto& w : text.windows) {
        if (w->hitMark && freed.contains(w->hitMark)) w->hitMark = nullptr;
        if (w->pageMark && freed.contains(w->pageMark)) w->pageMark = nullptr;
        if (goes(w.get()) && text.messageWindow == w.get()) text.messageWindow = nullptr;
    }
    // Marks that other windows borrow from a freed window's sprite stay theirs; only the freed
    // records go.
    auto& v = text.windows;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& w) { return goes(w.get()); }),
            v.end());
}

int32_t MessageFontFlags(const TextState& text) {
    if (!text.messageWindow) return -1;
    return static_cast<int32_t>(text.messageWindow->fontFlags);
}

void SetMessageFontFlags(TextState& text, int32_t flags) {
    if (!text.messageWindow) return;
    TextWindow& w = *text.messageWindow;
    // Bits outside PlayerBits survive: 0x20011 set with 0x22 keeps 0x20000 and becomes 0x20022.
    w.fontFlags = (w.fontFlags & ~font_flag::PlayerBits) |
                  (static_cast<uint32_t>(flags) & font_flag::PlayerBits);
    w.state |= text_state::Repaint;
}

void MessageModeEnded(TextState& text) {
    if (text.messageWindow) text.messageWindow->state |= text_state::Repaint;
}

void BacklogNote(const TextWindow& window, const char* text, size_t length, bool endLine) {
    if (!window.textState) return;
    Backlog& backlog = window.textState->backlog;
    // Empty text without endLine adds nothing.
    if (text && length > 0) {
        if (endLine)
            backlog.appendLine(text, length);
        else
            backlog.appendText(text, length);
    } else if (endLine) {
        backlog.appendText("", 1);
    }
}

void ReplayBacklogVoice(TextState& text, int line) {
    // The range test comes first because `line` indexes the voices array.
    if (line < 0 || line >= kBacklogPageLines || text.backlog.voices[line][0] == 0) return;
    if (!text.script) return;
    const float volume = GetFloatVar(text.script->systemVariables, "VOICEVOLUME");
    // Written as a negation so that a NaN volume is refused too.
    if (!(volume > 0.0f)) return;
    text.voices->playVoice(text.backlog.voices[line], volume);
}

}  // namespace tov
