// The SDL2 backend: a letterboxed window with the game menu, events in the engine's terms,
// presentation, message boxes.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "platform/sdl/dialog_view.h"
#include "platform/sdl/menu_bar.h"

namespace tov::platform {

namespace {

// SDL key codes to the Windows virtual-key codes that games' key tables use; 0 for keys that
// games cannot name.
int virtualKey(SDL_Keycode code) {
    if (code >= SDLK_a && code <= SDLK_z) return 'A' + (code - SDLK_a);
    if (code >= SDLK_0 && code <= SDLK_9) return '0' + (code - SDLK_0);
    if (code >= SDLK_F1 && code <= SDLK_F12) return key::F1 + (code - SDLK_F1);
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return 0x61 + (code - SDLK_KP_1);  // numpad
    switch (code) {
        case SDLK_BACKSPACE:
            return key::Back;
        case SDLK_TAB:
            return key::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return key::Return;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return key::Shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return key::Control;
        case SDLK_LALT:
        case SDLK_RALT:
            return key::Alt;
        case SDLK_PAUSE:
            return 0x13;
        case SDLK_CAPSLOCK:
            return 0x14;
        case SDLK_ESCAPE:
            return key::Escape;
        case SDLK_SPACE:
            return key::Space;
        case SDLK_PAGEUP:
            return key::PageUp;
        case SDLK_PAGEDOWN:
            return key::PageDown;
        case SDLK_END:
            return key::End;
        case SDLK_HOME:
            return key::Home;
        case SDLK_LEFT:
            return key::Left;
        case SDLK_UP:
            return key::Up;
        case SDLK_RIGHT:
            return key::Right;
        case SDLK_DOWN:
            return key::Down;
        case SDLK_PRINTSCREEN:
            return 0x2C;
        case SDLK_INSERT:
            return key::Insert;
        case SDLK_DELETE:
            return key::Delete;
        case SDLK_KP_0:
            return 0x60;
        case SDLK_KP_MULTIPLY:
            return 0x6A;
        case SDLK_KP_PLUS:
            return 0x6B;
        case SDLK_KP_MINUS:
            return 0x6D;
        case SDLK_KP_PERIOD:
            return 0x6E;
        case SDLK_KP_DIVIDE:
            return 0x6F;
        case SDLK_NUMLOCKCLEAR:
            return 0x90;
        case SDLK_SCROLLLOCK:
            return 0x91;
        // The punctuation keys as a US layout names them (VK_OEM_*).
        case SDLK_SEMICOLON:
            return 0xBA;
        case SDLK_EQUALS:
            return 0xBB;
        case SDLK_COMMA:
            return 0xBC;
        case SDLK_MINUS:
            return 0xBD;
        case SDLK_PERIOD:
            return 0xBE;
        case SDLK_SLASH:
            return 0xBF;
        case SDLK_BACKQUOTE:
            return 0xC0;
        case SDLK_LEFTBRACKET:
            return 0xDB;
        case SDLK_BACKSLASH:
            return 0xDC;
        case SDLK_RIGHTBRACKET:
            return 0xDD;
        case SDLK_QUOTE:
            return 0xDE;
        default:
            return 0;
    }
}

uint32_t modifiersOf(Uint16 mod) {
    uint32_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= 1;
    if (mod & KMOD_CTRL) bits |= 2;
    if (mod & KMOD_ALT) bits |= 4;
    return bits;
}

int mouseButton(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 3;
        default:
            return 0;
    }
}

// The Japanese button texts that the games' players know from their system.
const char* buttonText(int answer) {
    switch (answer) {
        case kAnswerOk:
            return "OK";
        case kAnswerCancel:
            return "キャンセル";
        case kAnswerAbort:
            return "中止";
        case kAnswerRetry:
            return "再試行";
        case kAnswerIgnore:
            return "無視";
        case kAnswerYes:
            return "はい";
        case kAnswerNo:
            return "いいえ";
        default:
            return "?";
    }
}

class SdlBackend final : public Backend {
  public:
    SdlBackend() : wakeEvent_(SDL_RegisterEvents(1)) {}

    // The video subsystem stays up for the life of the process: shutting it down unloads the
    // display's driver libraries, and opening it again costs a new connection to the display.
    ~SdlBackend() override {
        closeAudio();
        closeWindow();
    }

    BackendKind kind() const override { return BackendKind::Sdl; }

    bool openAudio(AudioSource* source) override {
        closeAudio();
        if (!source) return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = kAudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = kAudioChannels;
        want.samples = 1024;
        want.callback = &SdlBackend::audioCallback;
        want.userdata = source;
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (audioDevice_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_PauseAudioDevice(audioDevice_, 0);
        return true;
    }

    void closeAudio() override {
        if (audioDevice_ == 0) return;
        SDL_CloseAudioDevice(audioDevice_);
        audioDevice_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void desktopSize(int* width, int* height) const override {
        SDL_DisplayMode mode{};
        int index = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
        if (SDL_GetDesktopDisplayMode(index, &mode) != 0) mode.w = mode.h = 0;
        if (width) *width = mode.w;
        if (height) *height = mode.h;
    }

    bool openWindow(const WindowSetup& setup) override {
        if (window_) closeWindow();
        if (setup.clientWidth <= 0 || setup.clientHeight <= 0 || setup.clientWidth > kMaxSide ||
            setup.clientHeight > kMaxSide)
            return false;
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (setup.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (setup.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // A position of (0, 0) is taken as "not chosen": the window is centred.
        int x = setup.x, y = setup.y;
        if (x == 0 && y == 0) x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
        // In window mode the menu bar sits above the picture: the window is that much taller.
        windowBarPx_ = menu_.hasMenu() ? MenuBar::kHeight : 0;
        window_ = SDL_CreateWindow(sjisToUtf8(setup.title).c_str(), x, y, setup.clientWidth,
                                   setup.clientHeight + windowBarPx_, flags);
        if (!window_) {
            std::fprintf(stderr, "cannot open the window: %s\n", SDL_GetError());
            return false;
        }
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_)
            renderer_ =
                SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) {
            std::fprintf(stderr, "cannot draw in the window: %s\n", SDL_GetError());
            closeWindow();
            return false;
        }
        clientWidth_ = setup.clientWidth;
        clientHeight_ = setup.clientHeight;
        windowThread_ = SDL_ThreadID();
        // The letterbox is computed here rather than by the renderer's logical size, which would
        // scale the menu bar with the picture and cannot leave room above it.
        integerScale_ = setup.integerScale;
        menu_.attach(window_, renderer_);
        updateMenuShown();
        redraw();
        return true;
    }

    void closeWindow() override {
        menu_.detach();
        windowBarPx_ = 0;
        if (readTarget_) SDL_DestroyTexture(readTarget_);
        readTarget_ = nullptr;
        readWidth_ = readHeight_ = 0;
        if (windowTarget_) SDL_DestroyTexture(windowTarget_);
        windowTarget_ = nullptr;
        windowTargetWidth_ = windowTargetHeight_ = 0;
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        textureWidth_ = textureHeight_ = 0;
    }

    bool windowOpen() const override { return window_ != nullptr; }

    void setTitle(std::string_view sjisTitle) override {
        if (window_) SDL_SetWindowTitle(window_, sjisToUtf8(sjisTitle).c_str());
    }

    bool setFullScreen(bool on) override {
        if (!window_) return false;
        bool done = SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
        updateMenuShown();
        // A menu given or taken away in full screen changes the window's height only now.
        if (!fullScreen()) syncWindowBar();
        redraw();
        return done;
    }

    bool fullScreen() const override {
        return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }

    void setClientSize(int width, int height) override {
        if (!window_ || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
        clientWidth_ = width;
        clientHeight_ = height;
        if (!fullScreen()) SDL_SetWindowSize(window_, width, height + windowBarPx_);
    }

    void setCursorVisible(bool visible) override {
        gameCursor_ = visible;
        applyCursor();
    }

    bool pollEvent(WindowEvent* out) override {
        serveBoxRequest();
        if (takeMenuChoice(out)) return true;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (menuTakes(event)) {
                if (takeMenuChoice(out)) return true;
                continue;
            }
            if (translate(event, out)) return true;
        }
        // The round is over: show what the pointer did to the menu, with or without a new frame.
        refreshMenu();
        return false;
    }

    bool waitEvent(WindowEvent* out, uint32_t timeoutMs) override {
        if (pollEvent(out)) return true;
        uint32_t start = SDL_GetTicks();
        for (;;) {
            SDL_Event event;
            int got;
            if (timeoutMs == kInfinite) {
                got = SDL_WaitEvent(&event);
            } else {
                uint32_t spent = SDL_GetTicks() - start;
                if (spent >= timeoutMs) return false;
                got = SDL_WaitEventTimeout(
                    &event, static_cast<int>(std::min<uint32_t>(timeoutMs - spent, 0x7FFFFFFF)));
            }
            if (!got) return timeoutMs == kInfinite ? false : pollEvent(out);
            if (event.type == wakeEvent_) {
                serveBoxRequest();
                return false;
            }
            if (menuTakes(event)) {
                if (takeMenuChoice(out)) return true;
                // Whatever else has come is taken in one round, then the menu is drawn once.
                if (pollEvent(out)) return true;
                continue;
            }
            if (translate(event, out)) return true;
        }
    }

    void wakeUp() override {
        if (wakeEvent_ == static_cast<Uint32>(-1)) return;
        SDL_Event event{};
        event.type = wakeEvent_;
        SDL_PushEvent(&event);
    }

    void present(const FrameView& frame) override {
        if (!renderer_ || !frame.pixels || frame.width <= 0 || frame.height <= 0 ||
            frame.pitch < frame.width || frame.width > kMaxSide || frame.height > kMaxSide)
            return;
        bool whole = false;
        if (!texture_ || textureWidth_ != frame.width || textureHeight_ != frame.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            // RGB888 is 32-bit 0x00RRGGBB words, the engine's own pixel layout: the frame goes
            // in as it is, with no conversion.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            if (!texture_) return;
            textureWidth_ = frame.width;
            textureHeight_ = frame.height;
            whole = true;
        }
        // The texture holds the frame before: only the changed part goes up.
        const int top = whole ? 0 : std::clamp(frame.changedTop, 0, frame.height);
        const int bottom =
            whole ? frame.height : std::clamp(frame.changedBottom, top, frame.height);
        const int left = whole ? 0 : std::clamp(frame.changedLeft, 0, frame.width);
        const int right = whole ? frame.width : std::clamp(frame.changedRight, left, frame.width);
        if (bottom > top && right > left) {
            const SDL_Rect part{left, top, right - left, bottom - top};
            SDL_UpdateTexture(texture_, &part,
                              frame.pixels + static_cast<size_t>(top) * frame.pitch + left,
                              frame.pitch * static_cast<int>(sizeof(uint32_t)));
        }
        menu_.frameIfNeeded();
        compose();
        SDL_RenderPresent(renderer_);
    }

    bool readBack(std::vector<uint32_t>* pixels, int* width, int* height) override {
        if (!renderer_ || !pixels) return false;
        // The picture is drawn once more into a texture of the client size and read from there:
        // exact at any window size, and independent of what the display does with the window's
        // own buffers (full screen, compositors).
        if (!readTarget_ || readWidth_ != clientWidth_ || readHeight_ != clientHeight_) {
            if (readTarget_) SDL_DestroyTexture(readTarget_);
            readTarget_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_TARGET, clientWidth_, clientHeight_);
            if (!readTarget_) return false;
            readWidth_ = clientWidth_;
            readHeight_ = clientHeight_;
        }
        if (SDL_SetRenderTarget(renderer_, readTarget_) != 0) return false;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        pixels->assign(static_cast<size_t>(clientWidth_) * clientHeight_, 0);
        int result =
            SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels->data(),
                                 clientWidth_ * static_cast<int>(sizeof(uint32_t)));
        SDL_SetRenderTarget(renderer_, nullptr);
        if (result != 0) return false;
        for (uint32_t& p : *pixels) p &= 0x00FFFFFFu;
        if (width) *width = clientWidth_;
        if (height) *height = clientHeight_;
        return true;
    }

    void windowSize(int* width, int* height) const override {
        int w = 0, h = 0;
        if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
        if (width) *width = w;
        if (height) *height = h;
    }

    void setWindowSize(int width, int height) override {
        if (!window_ || width <= 0 || height <= 0) return;
        SDL_SetWindowSize(window_, width, height);
        // Let the renderer see the new size now, not at the next poll.
        SDL_PumpEvents();
    }

    void warpPointer(int x, int y) override {
        if (!window_ || !renderer_ || clientWidth_ <= 0 || clientHeight_ <= 0) return;
        const SDL_Rect picture = pictureRect();
        int ow = 0, oh = 0, ww = 0, wh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        SDL_GetWindowSize(window_, &ww, &wh);
        if (picture.w <= 0 || picture.h <= 0 || ow <= 0 || oh <= 0) return;
        // Client pixel centre -> renderer pixels -> window points (they differ on HiDPI).
        const double px = picture.x + (x + 0.5) * picture.w / clientWidth_;
        const double py = picture.y + (y + 0.5) * picture.h / clientHeight_;
        SDL_WarpMouseInWindow(window_, static_cast<int>(px * ww / ow),
                              static_cast<int>(py * wh / oh));
    }

    bool windowToClient(int wx, int wy, int* x, int* y) const override {
        if (!renderer_) return false;
        SDL_Rect picture = pictureRect();
        if (picture.w <= 0 || picture.h <= 0) return false;
        // Whole pixels, rounding down (also left of and above the picture).
        int cx = static_cast<int>(
            std::floor((wx - picture.x) * static_cast<double>(clientWidth_) / picture.w));
        int cy = static_cast<int>(
            std::floor((wy - picture.y) * static_cast<double>(clientHeight_) / picture.h));
        bool inside = cx >= 0 && cy >= 0 && cx < clientWidth_ && cy < clientHeight_;
        if (x) *x = std::clamp(cx, 0, clientWidth_ - 1);
        if (y) *y = std::clamp(cy, 0, clientHeight_ - 1);
        return inside;
    }

    bool readWindow(std::vector<uint32_t>* pixels, int* width, int* height) override {
        if (!renderer_ || !pixels) return false;
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return false;
        // The window is drawn again into a texture of its size and read from there, as for
        // readBack: a back buffer's content after a present is undefined, and in full screen the
        // display may not give it back at all.
        if (!windowTarget_ || windowTargetWidth_ != ow || windowTargetHeight_ != oh) {
            if (windowTarget_) SDL_DestroyTexture(windowTarget_);
            windowTarget_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_TARGET, ow, oh);
            windowTargetWidth_ = windowTargetHeight_ = 0;
            if (!windowTarget_) return false;
            windowTargetWidth_ = ow;
            windowTargetHeight_ = oh;
        }
        if (SDL_SetRenderTarget(renderer_, windowTarget_) != 0) return false;
        compose();
        pixels->assign(static_cast<size_t>(ow) * oh, 0);
        int result = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888,
                                          pixels->data(), ow * static_cast<int>(sizeof(uint32_t)));
        SDL_SetRenderTarget(renderer_, nullptr);
        if (result != 0) return false;
        for (uint32_t& p : *pixels) p &= 0x00FFFFFFu;
        if (width) *width = ow;
        if (height) *height = oh;
        return true;
    }

    int runDialog(Dialog& dialog, DialogHandler& handler) override {
        if (!window_ || !renderer_ || dialog_ || !onWindowThread()) return kDialogNotShown;
        DialogView view(window_, renderer_, dialog);
        dialog_ = &view;
        const bool cursor = gameCursor_;
        gameCursor_ = true;
        applyCursor();
        const int result = view.run(dialog, handler, [this] {
            compose();
            SDL_RenderPresent(renderer_);
        });
        dialog_ = nullptr;
        gameCursor_ = cursor;
        applyCursor();
        redraw();
        return result;
    }

    int messageBox(std::string_view sjisText, std::string_view sjisCaption,
                   uint32_t type) override {
        // In the game window the box is drawn like the dialogs, with the game's own fonts;
        // the system's box serves only before there is a window.
        // Only the window's thread draws in it: a box of another thread (the game thread while
        // it gives the turn away) is handed to it, and is the system's only when it does not
        // come, as before there is a window.
        if (window_ && renderer_ && !dialog_ && onWindowThread())
            return boxInWindow(sjisText, sjisCaption, type);
        int handedOver = kAnswerNotShown;
        if (window_ && !onWindowThread() &&
            askWindowThread(sjisText, sjisCaption, type, &handedOver))
            return handedOver;
        std::string text = sjisToUtf8(sjisText);
        std::string caption = sjisToUtf8(sjisCaption);
        std::vector<int> answers = messageBoxButtons(type);
        int fallback = defaultAnswer(type);
        std::vector<SDL_MessageBoxButtonData> buttons;
        bool hasCancel = false;
        for (int answer : answers) {
            SDL_MessageBoxButtonData button{};
            button.buttonid = answer;
            button.text = buttonText(answer);
            if (answer == fallback) button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            // Escape is Cancel, or OK on a box with only OK, as on Windows.
            if (answer == kAnswerCancel || answers.size() == 1) {
                button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
                hasCancel = true;
            }
            buttons.push_back(button);
        }
        SDL_MessageBoxData data{};
        Uint32 icon = type & 0xF0;
        data.flags = icon == 0x10   ? SDL_MESSAGEBOX_ERROR
                     : icon == 0x30 ? SDL_MESSAGEBOX_WARNING
                                    : SDL_MESSAGEBOX_INFORMATION;
        data.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.window = window_;
        data.title = caption.c_str();
        data.message = text.c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int chosen = -1;
        // No box can be shown (an X server without core fonts, say): the caller takes the safe
        // answer and reports the question; a confirmation must never pass by itself.
        if (SDL_ShowMessageBox(&data, &chosen) != 0) return kAnswerNotShown;
        // Closed without a button: Cancel where there is one, else the default.
        if (chosen < 0)
            return hasCancel ? (answers.size() == 1 ? kAnswerOk : kAnswerCancel) : fallback;
        return chosen;
    }

    void setMenu(const std::vector<MenuItem>& bar) override {
        menu_.setModel(bar);
        updateMenuShown();
        syncWindowBar();
        redraw();
    }

    void setMenuBarVisible(bool visible) override {
        if (visible == menuVisible_) return;
        menuVisible_ = visible;
        updateMenuShown();
        redraw();
    }

    bool menuBarShown() const override { return menu_.shown(); }

    int menuBarHeight() const override {
        if (!menu_.hasMenu()) return 0;
        if (!renderer_) return MenuBar::kHeight;
        SDL_Rect picture = pictureRect();
        if (picture.h <= 0 || clientHeight_ <= 0) return MenuBar::kHeight;
        double bar = MenuBar::kHeight * pixelRatio();
        // In full screen the bar covers the top of the output, letterbox bar included.
        if (fullScreen()) bar -= picture.y;
        if (bar <= 0) return 0;
        return static_cast<int>(std::ceil(bar * clientHeight_ / picture.h - 1e-9));
    }

    bool menuItemPlace(std::string_view sjisText, MenuItemPlace* place) const override {
        return menu_.placeOf(menuLabel(sjisText), place);
    }

  private:
    // SDL asked for exactly this format (no changes allowed), so the mix goes out as it is.
    static void audioCallback(void* userdata, Uint8* stream, int length) {
        static_cast<AudioSource*>(userdata)->fill(reinterpret_cast<int16_t*>(stream),
                                                  length / (2 * kAudioChannels));
    }
    SDL_AudioDeviceID audioDevice_ = 0;
    static constexpr int kMaxSide = 16384;

    // Output pixels per window pixel (above 1 only on high-density displays).
    double pixelRatio() const {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        if (renderer_) SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        return ww > 0 && ow > 0 ? static_cast<double>(ow) / ww : 1.0;
    }

    // Where the picture goes in output pixels: the largest rectangle of the game's aspect (of
    // whole-number scale with integer scaling) centred in the output below the menu bar, as
    // the renderer's logical size would place it.
    SDL_Rect pictureRect() const {
        SDL_Rect r{0, 0, 0, 0};
        int ow = 0, oh = 0;
        if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return r;
        int top = 0;
        if (menu_.shown() && !fullScreen())
            top = static_cast<int>(std::lround(MenuBar::kHeight * pixelRatio()));
        int aw = ow, ah = std::max(0, oh - top);
        if (aw <= 0 || ah <= 0 || clientWidth_ <= 0 || clientHeight_ <= 0) return r;
        double sx = static_cast<double>(aw) / clientWidth_;
        double sy = static_cast<double>(ah) / clientHeight_;
        if (integerScale_) {
            double scale = std::max(1.0, std::floor(std::min(sx, sy)));
            r.w = static_cast<int>(clientWidth_ * scale);
            r.h = static_cast<int>(clientHeight_ * scale);
        } else if (sx <= sy) {  // as wide as the output, bars above and below
            r.w = aw;
            r.h = static_cast<int>(std::floor(clientHeight_ * sx));
        } else {  // as tall as the area, bars left and right
            r.w = static_cast<int>(std::floor(clientWidth_ * sy));
            r.h = ah;
        }
        r.x = (aw - r.w) / 2;
        r.y = top + (ah - r.h) / 2;
        return r;
    }

    // The picture in its letterbox.
    void draw() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect picture = pictureRect();
        if (texture_ && picture.w > 0 && picture.h > 0)
            SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    }

    // The picture with the menu bar over it, and the dialog that is up.
    void compose() {
        draw();
        menu_.render();
        if (dialog_) dialog_->render();
    }

    bool onWindowThread() const { return SDL_ThreadID() == windowThread_; }

    // A box another thread asks for: the window's thread shows it at its next poll.
    struct BoxRequest {
        std::string text, caption;
        uint32_t type = 0;
        int answer = kAnswerNotShown;
        enum class State { Pending, Taken, Done } state = State::Pending;
    };

    // The window's thread normally polls within a frame or two; one that does not (it may be
    // waiting for the asking thread) leaves the box to the system after a while.
    bool askWindowThread(std::string_view text, std::string_view caption, uint32_t type,
                         int* answer) {
        BoxRequest request;
        request.text = std::string(text);
        request.caption = std::string(caption);
        request.type = type;
        std::unique_lock lock(boxMutex_);
        if (boxRequest_) return false;
        boxRequest_ = &request;
        lock.unlock();
        wakeUp();
        lock.lock();
        const bool taken =
            boxChanged_.wait_for(lock, std::chrono::milliseconds(kBoxHandOverMs),
                                 [&] { return request.state != BoxRequest::State::Pending; });
        if (!taken) {
            boxRequest_ = nullptr;
            return false;
        }
        boxChanged_.wait(lock, [&] { return request.state == BoxRequest::State::Done; });
        *answer = request.answer;
        return true;
    }

    void serveBoxRequest() {
        BoxRequest* request = nullptr;
        {
            std::lock_guard lock(boxMutex_);
            if (!boxRequest_ || !onWindowThread() || !window_ || !renderer_ || dialog_) return;
            request = boxRequest_;
            boxRequest_ = nullptr;
            request->state = BoxRequest::State::Taken;
        }
        const int answer = boxInWindow(request->text, request->caption, request->type);
        {
            std::lock_guard lock(boxMutex_);
            request->answer = answer;
            request->state = BoxRequest::State::Done;
        }
        boxChanged_.notify_all();
    }

    // A message box as a dialog: the text, and the type's buttons in a row at the bottom.
    int boxInWindow(std::string_view sjisText, std::string_view sjisCaption, uint32_t type) {
        const std::vector<int> answers = messageBoxButtons(type);
        const int fallback = defaultAnswer(type);
        Dialog box;
        box.title = std::string(sjisCaption);
        // About 4 dialog units a byte (a full-width character is two); long lines wrap.
        constexpr int kWidest = 400, kBytesPerRow = (kWidest - 20) / 4;
        int rows = 0, longest = 0, run = 0;
        auto endLine = [&] {
            rows += std::max(1, (run + kBytesPerRow - 1) / kBytesPerRow);
            longest = std::max(longest, run);
            run = 0;
        };
        for (char c : sjisText) {
            if (c == '\n')
                endLine();
            else
                ++run;
        }
        endLine();
        const int buttons = static_cast<int>(answers.size());
        box.width = std::clamp(longest * 4 + 20, buttons * 56 + 14, kWidest);
        box.height = std::min(rows, 40) * 10 + 40;
        DialogControl label;
        label.text = std::string(sjisText);
        label.x = 10;
        label.y = 8;
        label.width = box.width - 20;
        box.controls.push_back(label);
        int x = box.width - buttons * 56 - 2;
        for (int answer : answers) {
            DialogControl b;
            b.kind = DialogControl::Kind::Button;
            b.id = answer;
            b.text = utf8ToSjis(buttonText(answer));
            b.defaultButton = answer == fallback;
            b.x = x;
            b.y = box.height - 20;
            b.width = 50;
            b.height = 14;
            x += 56;
            box.controls.push_back(b);
        }
        struct Answers final : DialogHandler {
            std::vector<int> ids;
            uint32_t type = 0;
            void clicked(Dialog& d, int id) override {
                for (int a : ids)
                    if (a == id) return d.end(id);
                // Escape or the window's close: Cancel where there is one, the safe answer else.
                if (id == kDialogCancel) d.end(safeAnswer(type));
            }
        } handler;
        handler.ids = answers;
        handler.type = type;
        return runDialog(box, handler) == kDialogNotShown ? kAnswerNotShown : box.result;
    }

    void updateMenuShown() {
        menu_.setShown(menu_.hasMenu() && (!fullScreen() || menuVisible_));
        applyCursor();
    }

    // Keeps the window's height equal to the picture's plus the bar in window mode.
    void syncWindowBar() {
        if (!window_ || fullScreen()) return;
        int want = menu_.shown() ? MenuBar::kHeight : 0;
        if (want == windowBarPx_) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_SetWindowSize(window_, w, std::max(1, h + want - windowBarPx_));
        windowBarPx_ = want;
        SDL_PumpEvents();
    }

    // The system cursor shows while the player works the menu, whatever the game chose.
    void applyCursor() {
        int want = gameCursor_ || menu_.wantsPointer() ? SDL_ENABLE : SDL_DISABLE;
        if (want == cursorState_) return;
        cursorState_ = want;
        SDL_ShowCursor(want);
    }

    bool menuTakes(const SDL_Event& event) {
        if (!window_) return false;
        Uint32 id = 0;
        switch (event.type) {
            case SDL_MOUSEMOTION:
                id = event.motion.windowID;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                id = event.button.windowID;
                break;
            case SDL_MOUSEWHEEL:
                id = event.wheel.windowID;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                id = event.key.windowID;
                break;
            case SDL_WINDOWEVENT:
                id = event.window.windowID;
                break;
            default:
                return false;
        }
        if (!isOurs(id)) return false;
        bool taken = menu_.takeEvent(event);
        applyCursor();
        return taken;
    }

    bool takeMenuChoice(WindowEvent* out) {
        uint32_t id = 0;
        if (!menu_.takeChoice(&id)) return false;
        WindowEvent e;
        e.type = EventType::Menu;
        e.value = static_cast<int>(id);
        if (out) *out = e;
        return true;
    }

    // Draws the window again when the menu changed under the pointer; two frames, since a
    // menu that has just opened is laid out in the frame after it appears.
    void refreshMenu() {
        if (!renderer_ || !menu_.needsRedraw()) return;
        menu_.frame();
        menu_.frame();
        compose();
        SDL_RenderPresent(renderer_);
    }

    bool isOurs(Uint32 windowId) const {
        return window_ && (windowId == 0 || windowId == SDL_GetWindowID(window_));
    }

    // Mouse positions arrive in window pixels; they are mapped through the letterbox and kept
    // inside the picture, as the client area of a window never reports others.
    void clampToClient(int* x, int* y) const {
        double ratio = pixelRatio();
        windowToClient(static_cast<int>(std::floor(*x * ratio)),
                       static_cast<int>(std::floor(*y * ratio)), x, y);
    }

    bool translate(const SDL_Event& event, WindowEvent* out) {
        WindowEvent e;
        switch (event.type) {
            case SDL_QUIT:
                e.type = EventType::Quit;
                break;
            case SDL_WINDOWEVENT:
                if (!isOurs(event.window.windowID)) return false;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        e.type = EventType::Quit;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        e.type = EventType::Activate;
                        e.value = 1;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        e.type = EventType::Activate;
                        e.value = 0;
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        e.type = EventType::Resize;
                        e.x = event.window.data1;
                        e.y = event.window.data2;
                        redraw();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        e.type = EventType::Expose;
                        redraw();
                        break;
                    default:
                        return false;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                e.key = virtualKey(event.key.keysym.sym);
                if (e.key == 0) return false;
                e.type = event.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
                e.repeat = event.key.repeat != 0;
                e.modifiers = modifiersOf(event.key.keysym.mod);
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
                e.type = EventType::MouseMove;
                e.x = event.motion.x;
                e.y = event.motion.y;
                clampToClient(&e.x, &e.y);
                e.modifiers = modifiersOf(static_cast<Uint16>(SDL_GetModState()));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                e.button = mouseButton(event.button.button);
                if (e.button == 0) return false;
                e.type =
                    event.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
                e.x = event.button.x;
                e.y = event.button.y;
                clampToClient(&e.x, &e.y);
                e.modifiers = modifiersOf(static_cast<Uint16>(SDL_GetModState()));
                break;
            case SDL_MOUSEWHEEL: {
                int steps = event.wheel.y;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
                if (steps == 0) return false;
                e.type = EventType::MouseWheel;
                e.value = steps;
                break;
            }
            default:
                return false;
        }
        if (out) *out = e;
        return true;
    }

    // The window needs its picture again (exposed or resized, the menu changed) before the
    // game's next frame.
    void redraw() {
        if (!renderer_) return;
        menu_.frameIfNeeded();
        compose();
        SDL_RenderPresent(renderer_);
    }

    Uint32 wakeEvent_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    SDL_Texture* readTarget_ = nullptr;  // for readBack
    int readWidth_ = 0, readHeight_ = 0;
    SDL_Texture* windowTarget_ = nullptr;  // for readWindow
    int windowTargetWidth_ = 0, windowTargetHeight_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool integerScale_ = false;
    MenuBar menu_;
    DialogView* dialog_ = nullptr;   // the dialog that is up, drawn over the picture
    SDL_threadID windowThread_ = 0;  // the thread that opened the window and draws in it
    static constexpr int kBoxHandOverMs = 1000;
    std::mutex boxMutex_;
    std::condition_variable boxChanged_;
    BoxRequest* boxRequest_ = nullptr;  // guarded by boxMutex_
    bool menuVisible_ = false;          // the core's wish for full screen
    int windowBarPx_ = 0;               // the bar's height that the window's size includes
    bool gameCursor_ = true;
    int cursorState_ = -1;  // what SDL_ShowCursor was last told
};

}  // namespace

std::unique_ptr<Backend> createSdlBackend(std::string* error) {
    // SDL's own handlers would turn Ctrl+C into a window close the game may ignore.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = std::string("cannot open the display: ") + SDL_GetError();
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing; those count only when the
    // user asked for them by name (SDL_VIDEODRIVER).
    auto standIn = [] {
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        return (driver == "offscreen" || driver == "dummy") && !environment("SDL_VIDEODRIVER");
    };
    if (standIn() && environment("DISPLAY")) {
        // An X display is named but its driver did not come up: try it once more by name, so a
        // passing failure to connect does not leave a window that shows nothing.
        SDL_VideoQuit();
        if (SDL_VideoInit("x11") != 0) {
            std::string why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            if (error) *error = "cannot open the X display: " + why;
            return nullptr;
        }
    }
    if (standIn()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (error) *error = "no display (is DISPLAY or WAYLAND_DISPLAY set?)";
        return nullptr;
    }
    return std::make_unique<SdlBackend>();
}

}  // namespace tov::platform
