// The SDL backend's modal dialogs and message boxes: a Dear ImGui window drawn over the game's
// picture inside the game window.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ImGuiContext;

namespace tov::platform {

// One dialog while it is up. Its own ImGui context lives as long as the view; the menu bar's is
// left alone. All calls on the window's thread.
class DialogView {
  public:
    DialogView(SDL_Window* window, SDL_Renderer* renderer, const Dialog& dialog);
    ~DialogView();
    DialogView(const DialogView&) = delete;
    DialogView& operator=(const DialogView&) = delete;

    // Runs the dialog until its handler ends it; present draws the whole window (the picture,
    // then render() over it) and shows it. A close request of the window presses Cancel and is
    // put back for the game to see afterwards.
    int run(Dialog& dialog, DialogHandler& handler, const std::function<void()>& present);
    // Draws the last frame of the dialog over whatever the renderer holds.
    void render();

  private:
    struct Edit {
        std::vector<char> utf8;  // ImGui's buffer
        std::string shown;       // the control's text the buffer was made from
    };
    struct Action {
        bool click;
        int id;
    };
    void loadFont(const Dialog& dialog);
    bool handle(const SDL_Event& event, bool* quit);
    void frame(Dialog& dialog, std::vector<Action>* actions);
    void syncEdits(Dialog& dialog);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::vector<uint16_t> ranges_;
    std::vector<Edit> edits_;
    bool first_ = true;
    int refocus_ = -1;  // the edit whose text the handler changed while it was being typed in
    float mouseX_ = -1.0e30f, mouseY_ = -1.0e30f;
    bool mouseDown_[3] = {false, false, false};
    bool mousePressed_[3] = {false, false, false};
    bool drawn_ = false;
};

}  // namespace tov::platform
