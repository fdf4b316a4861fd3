// The SDL backend's game menu: a Dear ImGui menu bar drawn with the SDL renderer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ImGuiContext;

namespace tov::platform {

// A menu text as the bar shows it (UTF-8, mnemonic marks removed, without the shortcut text).
std::string menuLabel(std::string_view sjisText);

// The face of the host's own texts (menu, dialogs): the stand-in for the Windows UI font, else
// any Japanese face, else the Debian path of IPA Gothic; an empty file when there is none.
FaceMatch uiFace();
// The library's Japanese glyph ranges (pairs, zero-terminated).
const uint16_t* japaneseGlyphRanges();

// One window's menu bar. The model is kept while no window is open; the ImGui context exists
// only while a window is attached and there is a menu. All calls on the window's thread.
struct MenuBar {
    // The bar's height in window pixels: the menu font and its padding above and below.
    static constexpr int kHeight = 20;

    MenuBar() = default;
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // Borrows the window and renderer until detach (which must come before they are destroyed).
    void attach(SDL_Window* window, SDL_Renderer* renderer);
    void detach();

    void setModel(const std::vector<MenuItem>& bar);
    bool hasMenu() const { return !model_.empty(); }
    // Whether the bar is drawn; closing it also closes an open menu.
    void setShown(bool shown);
    bool shown() const { return shown_ && hasMenu(); }

    // Takes an SDL event of the window. True when it belongs to the menu and must not reach the
    // game (it may have run a menu frame and queued a choice).
    bool takeEvent(const SDL_Event& event);
    // Runs one ImGui frame when the bar is shown (chosen items are queued); its draw data stays
    // until the next frame.
    void frame();
    // A frame only when something changed since the last one (the last draw data serves
    // otherwise), so that presenting the game's frames costs the menu nothing.
    void frameIfNeeded() {
        if (dirty_ || !drawn_) frame();
    }
    // Draws the last frame's bar over whatever the renderer holds.
    void render();
    // A chosen command identifier, oldest first.
    bool takeChoice(uint32_t* id);
    // True when something changed on the bar since the last frame (hover, an open menu, a new
    // model), so the window should be drawn again even without a new picture.
    bool needsRedraw() const { return dirty_ && shown(); }
    // True while the player works the menu: the pointer over the bar or a menu open. The
    // system cursor must then be visible whatever the game chose.
    bool wantsPointer() const;

    bool placeOf(const std::string& utf8Label, MenuItemPlace* place) const;

    // What an item looks like on screen, converted once per model.
    struct Entry {
        uint32_t id = 0;
        std::string label;     // UTF-8, mnemonic marks removed
        std::string shortcut;  // UTF-8, the text after a tab
        bool checked = false, greyed = false, separator = false, popup = false;
        std::vector<Entry> children;
    };

  private:
    void createContext();
    bool overBar() const;
    void items(const std::vector<Entry>& entries, bool topLevel, int depth);
    void loadFont();
    void collectCharacters(const std::vector<Entry>& entries, std::vector<uint32_t>* out) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool backendsUp_ = false;

    std::vector<MenuItem> model_;
    std::vector<Entry> entries_;
    bool shown_ = false;
    bool dirty_ = true;

    // The pointer as the window's events tell it (the ImGui SDL backend would ask the system,
    // which does not know events that other code put in the queue).
    float mouseX_ = -1.0e30f, mouseY_ = -1.0e30f;
    bool mouseDown_[3] = {false, false, false};
    bool mousePressed_[3] = {false, false, false};  // pressed since the last frame
    bool ownsButton_[3] = {false, false, false};    // the press went to the menu
    bool wheelPending_ = false;
    float wheel_ = 0;
    bool closeRequested_ = false;
    bool popupOpen_ = false;  // as of the last frame
    bool drawn_ = false;      // a frame's draw data is there

    std::deque<uint32_t> choices_;
    struct Place {
        std::string label;
        MenuItemPlace place;
    };
    std::vector<Place> places_;

    // Glyph ranges: the Japanese set plus whatever the menu texts hold beyond it. The array
    // must live as long as the font atlas that was built from it.
    std::vector<uint32_t> extraCharacters_;
    std::vector<uint16_t> ranges_;
    bool fontWarned_ = false;
};

}  // namespace tov::platform
