// The text state: window ownership, the sprite attachment, the menu's font setting, the backlog.
#include "text/text_state.h"

#include <algorithm>
#include <new>

#include "base/host.h"
#include "render/sprite.h"
#include "script/script_state.h"

namespace tov {

TextState* gText = nullptr;

TextWindow* TextState::newWindow() {
    auto window = std::unique_ptr<TextWindow>(new (std::nothrow) TextWindow);
    if (!window) {
        host().fatalError = 1;
        return nullptr;
    }
    windows.push_back(std::move(window));
    return windows.back().get();
}

void TextState::freeWindow(TextWindow* window) {
    if (!window) return;
    if (messageWindow == window) {
        messageWindow = nullptr;
        if (gScript && gScript->messageWindow.window == window)
            gScript->messageWindow.window = nullptr;
    }
    // Marks that other windows borrow from the freed one's sprite stay theirs; only this record
    // goes.
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const std::unique_ptr<TextWindow>& w) { return w.get() == window; });
    if (it != windows.end()) windows.erase(it);
}

TextWindow* TextWindowOf(const Sprite* sprite) {
    if (!sprite || !(sprite->flags & sprite_flag::MessageWindow) || !sprite->extra) return nullptr;
    return static_cast<TextWindow*>(sprite->extra);
}

void FreeTextAttachment(Sprite& sprite) {
    if (gText) {
        // A window whose mark is this sprite forgets it.
        for (auto& w : gText->windows) {
            if (w->hitMark == &sprite) w->hitMark = nullptr;
            if (w->pageMark == &sprite) w->pageMark = nullptr;
        }
    }
    TextWindow* window = TextWindowOf(&sprite);
    if (!window) return;
    sprite.extra = nullptr;
    sprite.flags &= ~(sprite_flag::MessageWindow | sprite_flag::TextSprite);
    if (gText) gText->freeWindow(window);
}

int32_t MessageFontFlags() {
    if (!gText || !gText->messageWindow) return -1;
    return static_cast<int32_t>(gText->messageWindow->fontFlags);
}

void SetMessageFontFlags(int32_t flags) {
    if (!gText || !gText->messageWindow) return;
    TextWindow& w = *gText->messageWindow;
    w.fontFlags = (w.fontFlags & ~font_flag::PlayerBits) |
                  (static_cast<uint32_t>(flags) & font_flag::PlayerBits);
    w.state |= text_state::Repaint;
}

void MessageModeEnded() {
    if (gText && gText->messageWindow) gText->messageWindow->state |= text_state::Repaint;
}

void BacklogNote(const TextWindow&, const char*, size_t, bool) {}

}  // namespace tov
