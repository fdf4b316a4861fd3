// The text subsystem's state: the text windows, the message window and the shared glyph work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/sprite_ports.h"
#include "script/script_ports.h"
#include "text/backlog.h"
#include "text/backlog_view.h"
#include "text/text_window.h"

namespace tov {

struct ScriptState;
struct RenderState;
struct Sprite;

// The voice of the message window, as the sound subsystem (above this layer) plays it.
struct VoicePort {
    virtual ~VoicePort() = default;
    virtual bool voicePlaying() const = 0;
};
// Without the sound subsystem no voice plays.
VoicePort& nullVoice();

// The message window as the interpreter sees it: the window set last by SetSprMsg.
class MessageWindowLink final : public MessageWindowPort {
  public:
    explicit MessageWindowLink(TextState& text) : text_(text) {}
    bool present() const override;
    const char* appendText(const char* text) override;
    void clearText() override;
    void setVisible(bool visible) override;
    bool clickSeen() const override;
    void setClickSeen(bool seen) override;
    int32_t revealedCount() const override;
    bool voicePlaying() const override;

  private:
    TextState& text_;
};

// What a text window puts into its sprite, as the composition reaches it.
class TextSpriteContent final : public SpriteContentPort {
  public:
    explicit TextSpriteContent(TextState& text) : text_(text) {}
    void addDirty(Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy) override;
    int draw(Sprite& sprite, int32_t ox, int32_t oy, const Rect* clip) override;
    int restore(Sprite& sprite) override;
    int area(Sprite& sprite, Rect* out) override;
    int nextCharPosition(Sprite& sprite, int32_t* x, int32_t* y) override;
    void release(const FreedSprites& freed) override;

  private:
    TextState& text_;
};

struct TextState {
    TextState() = default;
    // Takes its ports back from the script and render states, which may outlive it.
    ~TextState();
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

    // Every text window; sprites borrow theirs through `extra`.
    std::vector<std::unique_ptr<TextWindow>> windows;
    // The window set last by SetSprMsg, or null.
    TextWindow* messageWindow = nullptr;
    GlyphWork glyphs;
    // The states the text reads and moves (borrowed; set by InstallTextSubsystem).
    ScriptState* script = nullptr;
    RenderState* render = nullptr;
    MessageWindowLink messageLink{*this};
    // The voice slot's player (borrowed; the sound subsystem sets it and takes it back).
    VoicePort* voice = &nullVoice();
    TextSpriteContent spriteContent{*this};
    // The revealed message lines (made by InstallTextSubsystem) and where its voices are heard.
    Backlog backlog;
    VoiceReplayPort* voices = &nullVoiceReplay();
    BacklogView backlogView;

    // A new zeroed window owned here; null with fatalError 1 when memory runs out.
    TextWindow* newWindow();
    // Frees a window (its sprite is going); the message window pointer is cleared with it.
    void freeWindow(TextWindow* window);
};

// The window a sprite carries (flags 0x4000000 with extra), or null.
TextWindow* TextWindowOf(const Sprite* sprite);

// Installs the text subsystem: the handlers of the message and text-window commands in the
// script's command table, and the text's ports in the script and render states (the states must
// outlive each other's use; the owner keeps all three together).
void InstallTextSubsystem(TextState& text, ScriptState& script, RenderState& render);

// Frees the text windows of sprites that are being freed, and makes the windows whose marks are
// among them forget those marks; one pass over the windows.
void FreeTextAttachments(TextState& text, const FreedSprites& freed);

// The message window's font flags for the game menu's font setting: -1 without a message
// window. Setting replaces the bits 0x33 and asks for a repaint.
int32_t MessageFontFlags(const TextState& text);
void SetMessageFontFlags(TextState& text, int32_t flags);
// A skip mode ended: the message window is repainted.
void MessageModeEnded(TextState& text);

// Where the backlog hears of revealed text: every revealed character of the message window and
// every line end goes through here (text with endLine: a whole line; no text: the line ends).
void BacklogNote(const TextWindow& window, const char* text, size_t length, bool endLine);

// Plays the voice of a line of the backlog page laid out last, at the volume "VOICEVOLUME",
// when the line has one and the volume is above 0.
void ReplayBacklogVoice(TextState& text, int line);

}  // namespace tov
