// The SDL backend's game menu: the model turned into a Dear ImGui menu bar, its events and font.
#include "platform/sdl/menu_bar.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace tov::platform {

static_assert(sizeof(ImWchar) == sizeof(uint16_t), "glyph ranges are kept as 16-bit characters");

namespace {

constexpr float kFontPixels = 14.0f;
constexpr float kPaddingY = (MenuBar::kHeight - kFontPixels) / 2;
constexpr int kDepthLimit = 16;
// Characters beyond the Japanese set that one window's font may add for its menu texts.
constexpr size_t kExtraCharacterLimit = 4096;
constexpr float kNowhere = -FLT_MAX;

// The Windows look of a menu text: "&x" shows x (the mnemonic underline is not drawn), "&&" a
// single "&", and a tab separates the shortcut text. "##" would end an ImGui label, so the second
// "#" becomes a full-width one.
std::string labelOf(std::string_view sjis, std::string* shortcut) {
    std::string utf8 = sjisToUtf8(sjis);
    std::string label;
    std::string* out = &label;
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (c == '\t' && out == &label && shortcut) {
            out = shortcut;
            continue;
        }
        if (c == '&') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
                out->push_back('&');
                ++i;
            }
            continue;
        }
        if (c == '#' && !out->empty() && out->back() == '#') {
            *out += "\xEF\xBC\x83";  // U+FF03
            continue;
        }
        out->push_back(c);
    }
    return label;
}

std::vector<MenuBar::Entry> entriesOf(const std::vector<MenuItem>& items, int depth) {
    std::vector<MenuBar::Entry> entries;
    if (depth > kDepthLimit) return entries;
    entries.reserve(items.size());
    for (const MenuItem& item : items) {
        MenuBar::Entry e;
        e.id = item.id;
        e.checked = item.checked;
        e.greyed = item.greyed;
        e.separator = item.separator;
        e.popup = item.popup;
        if (!item.separator) e.label = labelOf(item.text, &e.shortcut);
        if (item.popup) e.children = entriesOf(item.children, depth + 1);
        entries.push_back(std::move(e));
    }
    return entries;
}

// The Japanese ranges are a table of the library that needs no context to read.
const ImWchar* japaneseRanges() {
    static ImFontAtlas atlas;
    return atlas.GetGlyphRangesJapanese();
}

bool inRanges(const ImWchar* ranges, uint32_t c) {
    for (; ranges[0]; ranges += 2)
        if (c >= ranges[0] && c <= ranges[1]) return true;
    return false;
}

}  // namespace

FaceMatch uiFace() {
    for (const char* name : {"MS UI Gothic", ""})
        if (std::optional<FaceMatch> face = findFace(name); face && fileExists(face->file))
            return *face;
    FaceMatch fallback;
    fallback.file = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!fileExists(fallback.file)) fallback.file.clear();
    return fallback;
}

const uint16_t* japaneseGlyphRanges() {
    return reinterpret_cast<const uint16_t*>(japaneseRanges());
}

namespace {

int buttonIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

std::string menuLabel(std::string_view sjisText) {
    return labelOf(sjisText, nullptr);
}

MenuBar::~MenuBar() {
    detach();
}

void MenuBar::attach(SDL_Window* window, SDL_Renderer* renderer) {
    detach();
    window_ = window;
    renderer_ = renderer;
    dirty_ = true;
    if (hasMenu()) createContext();
}

void MenuBar::createContext() {
    if (context_ || !window_ || !renderer_) return;
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is written beside the game
    io.LogFilename = nullptr;
    // The game decides about the cursor; the backend shows it while the menu is worked.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.FramePadding.y = kPaddingY;
    style.DisplaySafeAreaPadding = ImVec2(0, 0);
    style.WindowRounding = style.PopupRounding = style.FrameRounding = 0;
    style.WindowBorderSize = 0;
    style.PopupBorderSize = 1;
    loadFont();
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);
    drawn_ = false;
    popupOpen_ = false;
}

void MenuBar::detach() {
    if (context_) {
        ImGui::SetCurrentContext(context_);
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context_);
        context_ = nullptr;
    }
    window_ = nullptr;
    renderer_ = nullptr;
    popupOpen_ = false;
    drawn_ = false;
    places_.clear();
    choices_.clear();
    for (int i = 0; i < 3; ++i) mouseDown_[i] = mousePressed_[i] = ownsButton_[i] = false;
}

void MenuBar::loadFont() {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(japaneseRanges());
    for (uint32_t c : extraCharacters_) builder.AddChar(static_cast<ImWchar>(c));
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    ranges_.assign(built.begin(), built.end());

    FaceMatch face = uiFace();
    bool loaded = false;
    if (!face.file.empty()) {
        ImFontConfig config;
        config.FontNo = face.index;
        // Thousands of glyphs: no horizontal oversampling keeps the atlas small.
        config.OversampleH = 1;
        config.OversampleV = 1;
        config.PixelSnapH = true;
        loaded = io.Fonts->AddFontFromFileTTF(face.file.c_str(), kFontPixels, &config,
                                              reinterpret_cast<const ImWchar*>(ranges_.data())) &&
                 io.Fonts->Build();
    }
    if (!loaded) {
        // A menu with unreadable texts is still a menu: the built-in font shows the ASCII.
        if (!fontWarned_)
            std::fprintf(stderr,
                         "menu: no Japanese font found (fonts-ipafont-gothic); menu texts "
                         "will not show\n");
        fontWarned_ = true;
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = kFontPixels;
        io.Fonts->AddFontDefault(&config);
        io.Fonts->Build();
    }
}

void MenuBar::collectCharacters(const std::vector<Entry>& entries,
                                std::vector<uint32_t>* out) const {
    const ImWchar* japanese = japaneseRanges();
    auto scan = [&](const std::string& text) {
        const char* p = text.c_str();
        const char* end = p + text.size();
        while (p < end) {
            unsigned int c = 0;
            int n = ImTextCharFromUtf8(&c, p, end);
            if (n <= 0) break;
            p += n;
            if (c > 0xFFFF || c < 0x20 || inRanges(japanese, c)) continue;
            out->push_back(c);
        }
    };
    for (const Entry& e : entries) {
        scan(e.label);
        scan(e.shortcut);
        collectCharacters(e.children, out);
    }
}

void MenuBar::setModel(const std::vector<MenuItem>& bar) {
    model_ = bar;
    entries_ = entriesOf(model_, 0);
    dirty_ = true;
    // Characters that the Japanese set lacks are added to the font, each once.
    std::vector<uint32_t> wanted;
    collectCharacters(entries_, &wanted);
    bool grew = false;
    for (uint32_t c : wanted) {
        if (extraCharacters_.size() >= kExtraCharacterLimit) break;
        if (std::find(extraCharacters_.begin(), extraCharacters_.end(), c) !=
            extraCharacters_.end())
            continue;
        extraCharacters_.push_back(c);
        grew = true;
    }
    if (context_ && grew) {
        ImGui::SetCurrentContext(context_);
        ImGui_ImplSDLRenderer_DestroyFontsTexture();  // made again from the new atlas
        loadFont();
        drawn_ = false;
    }
    if (!context_ && window_ && hasMenu()) createContext();
}

void MenuBar::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    dirty_ = true;
    if (!shown) {
        closeRequested_ = popupOpen_;
        popupOpen_ = false;
        places_.clear();
    }
}

bool MenuBar::overBar() const {
    return mouseX_ >= 0 && mouseY_ >= 0 && mouseY_ < static_cast<float>(kHeight);
}

bool MenuBar::wantsPointer() const {
    return shown() && (popupOpen_ || overBar());
}

bool MenuBar::takeEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            bool before = shown() && overBar();
            mouseX_ = static_cast<float>(event.motion.x);
            mouseY_ = static_cast<float>(event.motion.y);
            if (!shown()) return false;
            bool owned = ownsButton_[0] || ownsButton_[1] || ownsButton_[2];
            bool taken = popupOpen_ || overBar() || owned;
            if (taken || before) dirty_ = true;
            return taken;
        }
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return false;
            mouseX_ = static_cast<float>(event.button.x);
            mouseY_ = static_cast<float>(event.button.y);
            if (!shown() || !(popupOpen_ || overBar())) return false;
            int i = buttonIndex(event.button.button);
            if (i >= 0) {
                mouseDown_[i] = mousePressed_[i] = ownsButton_[i] = true;
                // Each press and release gets its own frame, so that a click whose two halves
                // come in one round of events is still seen as a click.
                frame();
            }
            dirty_ = true;
            return true;
        }
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return false;
            int i = buttonIndex(event.button.button);
            if (i < 0 || !ownsButton_[i]) return false;
            mouseX_ = static_cast<float>(event.button.x);
            mouseY_ = static_cast<float>(event.button.y);
            ownsButton_[i] = mouseDown_[i] = false;
            frame();
            dirty_ = true;
            return true;
        }
        case SDL_MOUSEWHEEL:
            if (!shown() || !(popupOpen_ || overBar())) return false;
            wheel_ += static_cast<float>(event.wheel.y);
            dirty_ = true;
            return true;
        case SDL_KEYDOWN:
            if (!shown() || !popupOpen_) return false;
            // Escape closes the open menu as it does on Windows; the game sees no key while a
            // menu is open.
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                closeRequested_ = true;
                frame();
                dirty_ = true;
            }
            return true;
        case SDL_WINDOWEVENT:
            dirty_ = true;  // a new size lays the bar out again; an exposed window redraws it
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                mouseX_ = mouseY_ = kNowhere;
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Another program took the input: an open menu closes, held buttons are let go.
                closeRequested_ = popupOpen_;
                for (int i = 0; i < 3; ++i) mouseDown_[i] = ownsButton_[i] = false;
            }
            if (context_) {
                ImGui::SetCurrentContext(context_);
                ImGui_ImplSDL2_ProcessEvent(&event);
            }
            return false;
        default:
            return false;
    }
}

void MenuBar::frame() {
    if (!context_ || !shown()) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The pointer and buttons as the events told them, in place of what the system reports.
    io.MousePos = ImVec2(mouseX_, mouseY_);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = mouseDown_[i] || mousePressed_[i];
        mousePressed_[i] = false;
    }
    io.MouseWheel = wheel_;
    wheel_ = 0;
    if (io.DeltaTime <= 0) io.DeltaTime = 1.0e-4f;
    ImGui::NewFrame();
    if (closeRequested_ && context_->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, true);
    closeRequested_ = false;
    places_.clear();
    if (ImGui::BeginMainMenuBar()) {
        items(entries_, true, 0);
        ImGui::EndMainMenuBar();
    }
    popupOpen_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    ImGui::Render();
    drawn_ = true;
    dirty_ = false;
}

void MenuBar::items(const std::vector<Entry>& entries, bool topLevel, int depth) {
    if (depth > kDepthLimit) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        ImGui::PushID(static_cast<int>(i));
        if (e.separator) {
            // A separator on the bar itself is a gap, as Windows draws it.
            if (topLevel)
                ImGui::Dummy(ImVec2(style.ItemSpacing.x, 0));
            else
                ImGui::Separator();
        } else {
            // The item's place: from the cursor, the text with its spacing, one line high (the
            // centre is inside the item whether the bar or a pop-up lays it out).
            ImVec2 at = ImGui::GetCursorScreenPos();
            ImVec2 size = ImGui::CalcTextSize(e.label.c_str());
            MenuItemPlace place;
            place.x = static_cast<int>(at.x);
            place.y = static_cast<int>(at.y);
            place.width = static_cast<int>(size.x + style.ItemSpacing.x);
            place.height = static_cast<int>(ImGui::GetTextLineHeight());
            places_.push_back({e.label, place});
            if (e.popup) {
                if (ImGui::BeginMenu(e.label.c_str(), !e.greyed)) {
                    items(e.children, false, depth + 1);
                    ImGui::EndMenu();
                }
            } else if (ImGui::MenuItem(e.label.c_str(),
                                       e.shortcut.empty() ? nullptr : e.shortcut.c_str(), e.checked,
                                       !e.greyed) &&
                       !e.greyed) {
                choices_.push_back(e.id);
            }
        }
        ImGui::PopID();
    }
}

void MenuBar::render() {
    if (!context_ || !shown()) return;
    if (!drawn_) frame();
    ImGui::SetCurrentContext(context_);
    if (ImDrawData* data = ImGui::GetDrawData()) ImGui_ImplSDLRenderer_RenderDrawData(data);
}

bool MenuBar::takeChoice(uint32_t* id) {
    if (choices_.empty()) return false;
    *id = choices_.front();
    choices_.pop_front();
    return true;
}

bool MenuBar::placeOf(const std::string& utf8Label, MenuItemPlace* place) const {
    if (!shown()) return false;
    for (const Place& p : places_)
        if (p.label == utf8Label) {
            if (place) *place = p.place;
            return true;
        }
    return false;
}

}  // namespace tov::platform
