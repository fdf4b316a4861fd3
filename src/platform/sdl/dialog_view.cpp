// Dialogs as ImGui windows: layout from the resource's dialog units, edit fields with SDL's
// text input (so that an IME's Japanese reaches them), Enter, Escape and the timer.
#include "platform/sdl/dialog_view.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sdl/menu_bar.h"

namespace tov::platform {

namespace {

constexpr float kFontPixels = 14.0f;
// Pixels per dialog unit of the resources' 9-point face (its average character is 6 x 13).
constexpr float kUnitX = 1.5f, kUnitY = 1.625f;
// Smallest size of an edit field's buffer. ImGui writes into it in place and cannot grow it, so
// this also bounds what can be typed between two rebuilds.
constexpr size_t kEditBuffer = 4 * 1024;
// Longest wait for an event before the next frame is drawn anyway, which keeps the caret and the
// dialog's timer going without input.
constexpr int kFrameWaitMs = 15;

using Kind = DialogControl::Kind;

// "##" would end an ImGui label: the second '#' becomes a full-width one.
std::string labelOf(const std::string& sjis) {
    std::string utf8 = sjisToUtf8(sjis), out;
    for (char c : utf8) {
        // Looks at the last byte written, not the last one read: "###" comes out as "#", a
        // full-width one, and "#" again, so no two plain ones ever touch.
        if (c == '#' && !out.empty() && out.back() == '#')
            out += "\xEF\xBC\x83";
        else
            out.push_back(c);
    }
    return out;
}

// The table holds pairs of first and last character, both inclusive, and ends at a pair whose
// first is 0.
bool inRanges(const uint16_t* ranges, uint32_t c) {
    for (; ranges[0]; ranges += 2)
        if (c >= ranges[0] && c <= ranges[1]) return true;
    return false;
}

// ImGui's order of buttons, which also indexes mouseDown_ and mousePressed_; -1 marks a button the
// dialog has no slot for.
int buttonIndex(Uint8 button) {
    return button == SDL_BUTTON_LEFT     ? 0
           : button == SDL_BUTTON_RIGHT  ? 1
           : button == SDL_BUTTON_MIDDLE ? 2
                                         : -1;
}

}  // namespace

// Both backends attach to the current ImGui context, so the new one is current during the setup
// and the caller's is put back at the end. That earlier context must outlive the view, because
// run() and the destructor make it current again.
DialogView::DialogView(SDL_Window* window, SDL_Renderer* renderer, const Dialog& dialog)
    : window_(window), renderer_(renderer) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange | ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = style.FrameRounding = 0;
    style.WindowBorderSize = 1;
    style.FrameBorderSize = 1;
    loadFont(dialog);
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);
    ImGui::SetCurrentContext(previous_);
}

// The backends shut down while their own context is current and before it is destroyed, in the
// reverse order of their setup.
DialogView::~DialogView() {
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
}

void DialogView::loadFont(const Dialog& dialog) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(reinterpret_cast<const ImWchar*>(japaneseGlyphRanges()));
    // Characters beyond the Japanese set that the dialog's own texts hold.
    auto add = [&](const std::string& sjis) {
        const std::string utf8 = sjisToUtf8(sjis);
        const char* p = utf8.c_str();
        const char* end = p + utf8.size();
        while (p < end) {
            unsigned int c = 0;
            const int n = ImTextCharFromUtf8(&c, p, end);
            if (n <= 0) break;
            p += n;
            // Control characters have no glyph, and ImWchar holds 16 bits, so anything above
            // 0xFFFF cannot be asked for.
            if (c >= 0x20 && c <= 0xFFFF && !inRanges(japaneseGlyphRanges(), c))
                builder.AddChar(static_cast<ImWchar>(c));
        }
    };
    add(dialog.title);
    for (const DialogControl& c : dialog.controls) add(c.text);
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    // ImGui keeps a pointer to the ranges instead of copying them, so they live in a member and
    // not in the local vector. The builder's closing 0 is copied along and ends the table.
    ranges_.assign(built.begin(), built.end());
    const FaceMatch face = uiFace();
    bool loaded = false;
    if (!face.file.empty()) {
        ImFontConfig config;
        config.FontNo = face.index;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        loaded = io.Fonts->AddFontFromFileTTF(face.file.c_str(), kFontPixels, &config,
                                              reinterpret_cast<const ImWchar*>(ranges_.data())) &&
                 io.Fonts->Build();
    }
    if (!loaded) {
        std::fprintf(stderr, "dialog: no Japanese font found (fonts-ipafont-gothic)\n");
        // Drops whatever the failed attempt left, so that the built-in font becomes the atlas's
        // first and thereby the default.
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = kFontPixels;
        io.Fonts->AddFontDefault(&config);
        io.Fonts->Build();
    }
}

// Brings the edit buffers in line with the controls, index for index; entries of other kinds stay
// empty. A buffer is rebuilt when the control's text is no longer the one it was made from, or
// when frame() emptied it. After the first frame a rebuilt field also asks for the focus; if
// several are rebuilt at once, the last one gets it.
void DialogView::syncEdits(Dialog& dialog) {
    edits_.resize(dialog.controls.size());
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& c = dialog.controls[i];
        Edit& e = edits_[i];
        if (c.kind != Kind::Edit) continue;
        // The test for an empty buffer matters for a new field without text: shown and text are
        // then both empty and equal, yet it still needs its buffer.
        if (!e.utf8.empty() && e.shown == c.text) continue;
        const std::string utf8 = sjisToUtf8(c.text);
        // Filled with zeros, so the text is terminated: 10 bytes of text get a buffer of 4096,
        // 5000 bytes one of 5001.
        e.utf8.assign(std::max(kEditBuffer, utf8.size() + 1), 0);
        std::memcpy(e.utf8.data(), utf8.data(), utf8.size());
        e.shown = c.text;
        if (!first_) refocus_ = static_cast<int>(i);
    }
}

// Returns true when run() should stop taking events and draw a frame first. Pointer moves return
// false, so a burst of them costs one frame. Mouse events are kept in members for frame() and do
// not reach ImGui's backend.
bool DialogView::handle(const SDL_Event& event, bool* quit) {
    switch (event.type) {
        case SDL_QUIT:
            *quit = true;
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) *quit = true;
            // A modal dialog keeps its keys and its field's focus when another window takes the
            // input for a moment (ImGui would let go of every key).
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                return false;
            break;
        case SDL_MOUSEMOTION:
            mouseX_ = static_cast<float>(event.motion.x);
            mouseY_ = static_cast<float>(event.motion.y);
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            mouseX_ = static_cast<float>(event.button.x);
            mouseY_ = static_cast<float>(event.button.y);
            const int i = buttonIndex(event.button.button);
            if (i >= 0) {
                mouseDown_[i] = event.type == SDL_MOUSEBUTTONDOWN;
                // Stays set until a frame has used it, so a press counts as down for one frame
                // even if the button is up again by then.
                if (mouseDown_[i]) mousePressed_[i] = true;
            }
            return true;
        }
        default:
            break;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    // A key or a text gets a frame of its own, so that a press and its release in one round of
    // events are still seen.
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
}

// Builds one frame and collects what the user did in actions, without calling the handler. Expects
// context_ to be current.
void DialogView::frame(Dialog& dialog, std::vector<Action>* actions) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Must stand between the backend's NewFrame, which sets the mouse from the system's state, and
    // ImGui's, which reads it.
    io.MousePos = ImVec2(mouseX_, mouseY_);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = mouseDown_[i] || mousePressed_[i];
        mousePressed_[i] = false;
    }
    // ImGui requires a time step above zero, and two frames can follow each other very closely.
    if (io.DeltaTime <= 0) io.DeltaTime = 1.0e-4f;
    ImGui::NewFrame();
    syncEdits(dialog);

    const ImGuiStyle& style = ImGui::GetStyle();
    // With ImGui's default paddings, 200 x 100 units give 300 + 16 = 316 pixels across and 162.5 +
    // 16 + 20 = 198.5 down, the 20 being the title bar.
    const float width = static_cast<float>(dialog.width) * kUnitX + 2 * style.WindowPadding.x;
    const float height = static_cast<float>(dialog.height) * kUnitY + 2 * style.WindowPadding.y +
                         ImGui::GetFrameHeight();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    ImGui::SetNextWindowFocus();
    // ImGui takes the window's identity from "###" onwards, so a changed title does not make it a
    // new window.
    const std::string title = labelOf(dialog.title) + "###dialog";
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoScrollbar;
    // 0 means that Enter has nothing to press; a disabled default button leaves it so.
    int defaultId = 0;
    if (ImGui::Begin(title.c_str(), nullptr, flags)) {
        // The cursor position is relative to the window, while the draw list wants screen
        // positions; the group frame converts with the difference of the two.
        const ImVec2 origin = ImGui::GetCursorPos();
        const ImVec2 screen = ImGui::GetCursorScreenPos();
        // Only the first frame picks a field by itself: the first enabled one.
        bool focused = !first_;
        for (size_t i = 0; i < dialog.controls.size(); ++i) {
            DialogControl& c = dialog.controls[i];
            ImGui::PushID(static_cast<int>(i));
            const ImVec2 at(origin.x + static_cast<float>(c.x) * kUnitX,
                            origin.y + static_cast<float>(c.y) * kUnitY);
            const ImVec2 size(static_cast<float>(c.width) * kUnitX,
                              static_cast<float>(c.height) * kUnitY);
            ImGui::SetCursorPos(at);
            ImGui::BeginDisabled(!c.enabled);
            switch (c.kind) {
                case Kind::Label: {
                    if (size.x > 0) ImGui::PushTextWrapPos(at.x + size.x);
                    // Drawn without a label's "##" rule or printf formatting, so the text needs no
                    // labelOf.
                    ImGui::TextUnformatted(sjisToUtf8(c.text).c_str());
                    if (size.x > 0) ImGui::PopTextWrapPos();
                    break;
                }
                case Kind::Group: {
                    // The top edge sits 6 pixels lower so that the caption lies across it; taking
                    // 6 off the height keeps the bottom edge in place.
                    const ImVec2 a(screen.x + at.x - origin.x, screen.y + at.y - origin.y + 6);
                    ImGui::GetWindowDrawList()->AddRect(a, ImVec2(a.x + size.x, a.y + size.y - 6),
                                                        ImGui::GetColorU32(ImGuiCol_Border));
                    ImGui::SetCursorPos(ImVec2(at.x + 6, at.y));
                    ImGui::TextUnformatted(sjisToUtf8(c.text).c_str());
                    break;
                }
                case Kind::Button: {
                    if (c.defaultButton && c.enabled) defaultId = c.id;
                    if (c.defaultButton)
                        ImGui::PushStyleColor(ImGuiCol_Border,
                                              ImGui::GetColorU32(ImGuiCol_NavHighlight));
                    if (ImGui::Button(labelOf(c.text).c_str(), size))
                        actions->push_back({true, c.id});
                    if (c.defaultButton) ImGui::PopStyleColor();
                    break;
                }
                case Kind::Check: {
                    bool checked = c.checked;
                    if (ImGui::Checkbox(labelOf(c.text).c_str(), &checked)) {
                        // Stored before the action is queued, so the handler already finds the new
                        // state.
                        c.checked = checked;
                        actions->push_back({true, c.id});
                    }
                    break;
                }
                case Kind::Edit: {
                    Edit& e = edits_[i];
                    if ((!focused && c.enabled) || refocus_ == static_cast<int>(i)) {
                        // Applies to the next widget, so it has to come before the InputText.
                        ImGui::SetKeyboardFocusHere();
                        focused = true;
                        if (refocus_ == static_cast<int>(i)) refocus_ = -1;
                    }
                    ImGui::SetNextItemWidth(size.x);
                    if (ImGui::InputText("##edit", e.utf8.data(), e.utf8.size())) {
                        std::string sjis = utf8ToSjis(e.utf8.data());
                        sjis.resize(cutSjis(sjis, c.maxBytes));
                        c.text = sjis;
                        // With a limit of 4 bytes, "abcde" is kept as "abcd" and the comparison
                        // fails; the emptied buffer makes the next syncEdits() rebuild the field
                        // and focus it again. A character that does not survive the conversion to
                        // Shift-JIS and back takes the same path.
                        if (sjisToUtf8(sjis) != e.utf8.data()) {
                            // Cut to the field's limit: the field shows what is kept.
                            e.utf8.clear();
                        } else {
                            // Marks the buffer as up to date, so ordinary typing does not trigger
                            // a rebuild.
                            e.shown = sjis;
                        }
                        actions->push_back({false, c.id});
                    }
                    break;
                }
            }
            ImGui::EndDisabled();
            ImGui::PopID();
        }
    }
    ImGui::End();
    // No key repeat: holding Enter down counts once.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    if (enter && defaultId != 0) actions->push_back({true, defaultId});
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        actions->push_back({true, kDialogCancel});
    ImGui::Render();
    drawn_ = true;
    first_ = false;
}

// Each round takes events, builds a frame, presents it, then calls the handler and the timer. A
// result of 0 means the dialog is still up.
int DialogView::run(Dialog& dialog, DialogHandler& handler, const std::function<void()>& present) {
    const bool textInput = SDL_IsTextInputActive() == SDL_TRUE;
    SDL_StartTextInput();
    bool quit = false;
    Uint32 lastTick = SDL_GetTicks();
    dialog.result = 0;
    while (dialog.result == 0) {
        // Set anew each round, since the caller's context is current during present() and the
        // handler's calls.
        ImGui::SetCurrentContext(context_);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kFrameWaitMs)) {
            do {
                // Events left in the queue wait for the next round, after this frame.
                if (handle(event, &quit)) break;
            } while (SDL_PollEvent(&event));
        }
        if (quit) {
            handler.clicked(dialog, kDialogCancel);
            if (dialog.result == 0) dialog.end(kDialogCancel);
            break;
        }
        std::vector<Action> actions;
        frame(dialog, &actions);
        ImGui::SetCurrentContext(previous_);
        present();
        // The handler runs between frames: it may change any control.
        for (const Action& a : actions) {
            // Once an action has ended the dialog, the rest of that frame's actions are dropped.
            if (dialog.result != 0) break;
            if (a.click)
                handler.clicked(dialog, a.id);
            else
                handler.edited(dialog, a.id);
        }
        // The unsigned difference holds when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (dialog.result == 0 && dialog.timerMs > 0 &&
            SDL_GetTicks() - lastTick >= dialog.timerMs) {
            // Restarted from now, so ticks missed during a slow round are not made up.
            lastTick = SDL_GetTicks();
            handler.ticked(dialog);
        }
    }
    ImGui::SetCurrentContext(previous_);
    if (!textInput) SDL_StopTextInput();
    if (quit) {
        // The player's close request is the game's to answer once the dialog is gone.
        SDL_Event again{};
        // Pushed after the loop, which would otherwise take it as a new request.
        again.type = SDL_QUIT;
        SDL_PushEvent(&again);
    }
    return dialog.result;
}

// Meant to be called from present(): the draw data stays valid until the next frame begins, and
// whichever context was current is put back.
void DialogView::render() {
    if (!drawn_) return;
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplSDLRenderer_RenderDrawData(data);
    ImGui::SetCurrentContext(before);
}

}  // namespace tov::platform
