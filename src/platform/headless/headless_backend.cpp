// The headless backend: an offscreen frame buffer, a queue of injected events, scripted answers.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <deque>
#include <mutex>

#include "platform/platform.h"

namespace tov::platform {

namespace {

// Copies count pixels. A large copy bypasses the cache: the window buffer is read back only for
// a screenshot, and keeping it out of the cache leaves that to the next frame's pictures.
void copyPastCache(uint32_t* to, const uint32_t* from, size_t count) {
#if defined(__SSE2__)
    // The threshold is 262144 pixels, or 1 MiB. A 640 x 480 picture (307200 pixels) goes this way,
    // while a 320 x 240 one is left to memcpy.
    if (count >= (size_t{1} << 18)) {
        // The streaming stores below need a destination on a 16-byte boundary. With 4-byte pixels
        // at most three are copied singly to reach it; the source may stay unaligned because it is
        // read with unaligned loads.
        for (; count > 0 && (reinterpret_cast<uintptr_t>(to) & 15) != 0; --count) *to++ = *from++;
        for (; count >= 16; count -= 16, to += 16, from += 16) {
            const __m128i* s = reinterpret_cast<const __m128i*>(from);
            __m128i* d = reinterpret_cast<__m128i*>(to);
            const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
            const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
            _mm_stream_si128(d, a);
            _mm_stream_si128(d + 1, b);
            _mm_stream_si128(d + 2, c);
            _mm_stream_si128(d + 3, e);
        }
        // Streaming stores are weakly ordered; the fence makes them visible before any store that
        // follows.
        _mm_sfence();
    }
#endif
    // Copies what is left: fewer than 16 pixels after the streaming loop, or the whole run when
    // that loop was not entered.
    std::memcpy(to, from, count * sizeof(uint32_t));
}

// Text and Click name no message box button and give 0, which messageBox then compares with the
// box's buttons like any other value.
int answerOf(Answer::Kind kind) {
    switch (kind) {
        case Answer::Kind::Ok:
            return kAnswerOk;
        case Answer::Kind::Cancel:
            return kAnswerCancel;
        case Answer::Kind::Yes:
            return kAnswerYes;
        case Answer::Kind::No:
            return kAnswerNo;
        case Answer::Kind::Abort:
            return kAnswerAbort;
        case Answer::Kind::Retry:
            return kAnswerRetry;
        case Answer::Kind::Ignore:
            return kAnswerIgnore;
        case Answer::Kind::Text:
        case Answer::Kind::Click:
            break;
    }
    return 0;
}

class HeadlessBackend final : public Backend {
  public:
    // The answers are copied into a queue of their own. messageBox and runDialog both take from
    // its front, so the script must list them in the order in which boxes and dialogs appear.
    explicit HeadlessBackend(const HeadlessOptions& options) : options_(options) {
        answers_.assign(options.answers.begin(), options.answers.end());
    }

    // The source is borrowed and must outlive its use by render, until closeAudio or another
    // openAudio. Opening restarts the frame count and drops the earlier recording; closing keeps
    // both, so they can still be read afterwards.
    bool openAudio(AudioSource* source) override {
        audio_ = source;
        audioStartMs_ = nowMs();
        audioFrames_ = 0;
        recorded_.clear();
        return source != nullptr;
    }
    void closeAudio() override { audio_ = nullptr; }

    // The target is counted from the opening time rather than from the previous call, so fractions
    // of a frame lost to rounding do not add up. A repeated call with the same time renders
    // nothing. untilMs must not lie before the opening time, because the unsigned difference would
    // become huge.
    void render(uint32_t untilMs) {
        if (!audio_) return;
        const uint64_t target = static_cast<uint64_t>(untilMs - audioStartMs_) * kAudioRate / 1000;
        int16_t block[2 * 1024];
        while (audioFrames_ < target) {
            // The block holds 1024 frames of two samples each, so longer stretches are split: 2500
            // frames due are filled as 1024, 1024 and 452.
            const int n = static_cast<int>(std::min<uint64_t>(target - audioFrames_, 1024));
            audio_->fill(block, n);
            if (options_.recordAudio) recorded_.insert(recorded_.end(), block, block + 2 * n);
            audioFrames_ += static_cast<uint64_t>(n);
        }
    }
    const std::vector<int16_t>& recorded() const { return recorded_; }
    uint64_t audioFrames() const { return audioFrames_; }

    BackendKind kind() const override { return BackendKind::Headless; }

    void desktopSize(int* width, int* height) const override {
        if (width) *width = options_.desktopWidth;
        if (height) *height = options_.desktopHeight;
    }

    // A refused size leaves the present window and its picture as they were, since the check comes
    // before any field is changed.
    bool openWindow(const WindowSetup& setup) override {
        if (setup.clientWidth <= 0 || setup.clientHeight <= 0 || setup.clientWidth > kMaxSide ||
            setup.clientHeight > kMaxSide)
            return false;
        setup_ = setup;
        open_ = true;
        fullScreen_ = setup.fullScreen;
        resizeBuffer(setup.clientWidth, setup.clientHeight);
        return true;
    }
    // Only the picture goes. The setup stays, so windowSize still reports the last client size,
    // and queued events, answers and the menu are kept too.
    void closeWindow() override {
        open_ = false;
        lent_ = nullptr;
        buffer_.clear();
        shownWidth_ = shownHeight_ = 0;
    }
    bool windowOpen() const override { return open_; }
    void setTitle(std::string_view sjisTitle) override { setup_.title = std::string(sjisTitle); }
    bool setFullScreen(bool on) override {
        fullScreen_ = on;
        return true;
    }
    bool fullScreen() const override { return fullScreen_; }
    // An accepted size clears the picture to zero even when it equals the old one; a refused size
    // is ignored without a report.
    void setClientSize(int width, int height) override {
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
        setup_.clientWidth = width;
        setup_.clientHeight = height;
        resizeBuffer(width, height);
    }
    void setCursorVisible(bool) override {}

    bool pollEvent(WindowEvent* out) override {
        std::lock_guard lock(mutex_);
        return take(out);
    }

    bool waitEvent(WindowEvent* out, uint32_t timeoutMs) override {
        std::unique_lock lock(mutex_);
        // A queued event is returned before woken_ is looked at, so a pending wake-up survives and
        // ends a later wait that finds the queue empty.
        if (take(out)) return true;
        if (virtualClockActive()) {
            // Nothing can arrive in virtual time that is not already queued: the wait passes
            // at once and the clock moves as a sleep would. An endless wait cannot pass.
            if (timeoutMs != kInfinite) advanceVirtualClock(timeoutMs);
            woken_ = false;
            return false;
        }
        // The condition is tested before sleeping as well as after each notification. A wakeUp
        // made before the wait is therefore not lost, and a spurious wake-up does not end it.
        auto ready = [this] { return !events_.empty() || woken_; };
        if (timeoutMs == kInfinite)
            arrived_.wait(lock, ready);
        else
            arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        // The wake-up is used up here. If it or the timeout ended the wait with no event queued,
        // take returns false.
        woken_ = false;
        return take(out);
    }

    void wakeUp() override {
        {
            // The flag is set under the lock so that it cannot slip in between a waiter's test of
            // the condition and its going to sleep, where the notification would be missed.
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        arrived_.notify_all();
    }

    void present(const FrameView& frame) override {
        if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width)
            return;
        // No window, no picture (the buffer exists only while a window is open).
        if (!open_ ||
            buffer_.size() != static_cast<size_t>(setup_.clientWidth) * setup_.clientHeight)
            return;
        const int w = setup_.clientWidth, h = setup_.clientHeight;
        // Lending requires equal size and no gap between rows, because reclaimFrame and readBack
        // treat the lent pixels as one run of buffer_.size() values. Only the pointer is kept, so
        // the pixels must stay valid until a later present, a reclaim, a resize or closing has let
        // go of them.
        if (frame.lent && options_.keepLentFrames && frame.width == w && frame.height == h &&
            frame.pitch == w) {
            // One to one and left alone until the next present: shown as it is.
            lent_ = frame.pixels;
            shownWidth_ = w;
            shownHeight_ = h;
            return;
        }
        // While a frame was lent, buffer_ fell behind. It has to be brought up to date before only
        // the changed part is copied below, or the unchanged part would show an older picture.
        // This still reads the earlier lent pixels.
        reclaimFrame();
        // The changed rectangle is relative to the frame before, so it counts only when that one
        // had the same size. After a 320 x 240 frame in a 640 x 480 window, a 640 x 480 frame is
        // copied whole.
        const bool sameFrame = frame.width == shownWidth_ && frame.height == shownHeight_;
        shownWidth_ = frame.width;
        shownHeight_ = frame.height;
        if (frame.width == w && frame.height == h) {
            // One to one: only the rows that changed, copied as they are (the top byte is
            // cleared when the picture is read back).
            const int top = sameFrame ? std::clamp(frame.changedTop, 0, h) : 0;
            // The lower bound of the clamp is top, so a reversed or outlying range becomes empty
            // instead of negative. With 480 rows, a changedTop of 500 gives top 480 and bottom
            // 480, and nothing is copied.
            const int bottom = sameFrame ? std::clamp(frame.changedBottom, top, h) : h;
            const int left = sameFrame ? std::clamp(frame.changedLeft, 0, w) : 0;
            const int right = sameFrame ? std::clamp(frame.changedRight, left, w) : w;
            // With only some columns changed, each row is copied by itself from left to right; the
            // pitch counts pixels, not bytes.
            if (left > 0 || right < w) {
                for (int y = top; y < bottom; ++y)
                    std::memcpy(buffer_.data() + static_cast<size_t>(y) * w + left,
                                frame.pixels + static_cast<size_t>(y) * frame.pitch + left,
                                static_cast<size_t>(right - left) * sizeof(uint32_t));
                return;
            }
            // Without gaps between the rows, all changed rows form one block, which lets
            // copyPastCache take its large path.
            if (frame.pitch == w) {
                copyPastCache(buffer_.data() + static_cast<size_t>(top) * w,
                              frame.pixels + static_cast<size_t>(top) * w,
                              static_cast<size_t>(bottom - top) * w);
                return;
            }
            for (int y = top; y < bottom; ++y)
                std::memcpy(buffer_.data() + static_cast<size_t>(y) * w,
                            frame.pixels + static_cast<size_t>(y) * frame.pitch,
                            static_cast<size_t>(w) * sizeof(uint32_t));
            return;
        }
        // The frame is scaled to the client size (nearest pixel), as a window would show it.
        for (int y = 0; y < h; ++y) {
            // The division rounds down, so sy stays below frame.height: 240 rows shown on 480 give
            // sy 239 for y = 479. The product is formed in 64 bits so that it cannot overflow.
            // This path ignores the changed rectangle and redraws everything.
            int sy = static_cast<int>(static_cast<int64_t>(y) * frame.height / h);
            const uint32_t* row = frame.pixels + static_cast<size_t>(sy) * frame.pitch;
            for (int x = 0; x < w; ++x) {
                int sx = static_cast<int>(static_cast<int64_t>(x) * frame.width / w);
                buffer_[static_cast<size_t>(y) * w + x] = row[sx];
            }
        }
    }

    bool keepsLentFrames() const override { return options_.keepLentFrames; }

    // Takes a copy of the lent picture and lets go of the pointer. A lender must call this, while
    // the pixels are still intact, before it changes or frees them outside of present.
    void reclaimFrame() override {
        if (!lent_) return;
        std::memcpy(buffer_.data(), lent_, buffer_.size() * sizeof(uint32_t));
        lent_ = nullptr;
    }

    bool readBack(std::vector<uint32_t>* pixels, int* width, int* height) override {
        if (!open_ || !pixels) return false;
        // The lent frame is the current picture when there is one; buffer_ is older then. Reading
        // does not end the lending.
        if (lent_)
            pixels->assign(lent_, lent_ + buffer_.size());
        else
            *pixels = buffer_;
        for (uint32_t& p : *pixels) p &= 0x00FFFFFFu;
        if (width) *width = setup_.clientWidth;
        if (height) *height = setup_.clientHeight;
        return true;
    }

    void windowSize(int* width, int* height) const override {
        if (width) *width = setup_.clientWidth;
        if (height) *height = setup_.clientHeight;
    }

    bool readWindow(std::vector<uint32_t>* pixels, int* width, int* height) override {
        return readBack(pixels, width, height);
    }

    int messageBox(std::string_view sjisText, std::string_view sjisCaption,
                   uint32_t type) override {
        // A failing box leaves no trace: no text is recorded or printed, and no scripted answer is
        // used up.
        if (options_.boxesFail) return kAnswerNotShown;
        std::string text = sjisToUtf8(sjisText);
        std::string caption = sjisToUtf8(sjisCaption);
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::vector<int> buttons = messageBoxButtons(type);
        int answer = defaultAnswer(type);
        {
            std::lock_guard lock(mutex_);
            shown_.push_back(caption + "\n" + text);
            if (!answers_.empty()) {
                Answer scripted = answers_.front();
                // The answer is removed before it is checked, so one that does not fit is spent on
                // this box and the next box gets the following answer.
                answers_.pop_front();
                int wanted = answerOf(scripted.kind);
                bool fits = false;
                for (int b : buttons) fits = fits || b == wanted;
                if (fits)
                    answer = wanted;
                else
                    std::fprintf(stderr, "(scripted answer does not fit this box; %s taken)\n",
                                 answerName(answer));
            }
        }
        return answer;
    }

    int runDialog(Dialog& dialog, DialogHandler& handler) override {
        using Kind = DialogControl::Kind;
        if (options_.boxesFail) return kDialogNotShown;
        {
            std::lock_guard lock(mutex_);
            shown_.push_back("dialog\n" + sjisToUtf8(dialog.title));
        }
        std::fprintf(stderr, "dialog: %s\n", sjisToUtf8(dialog.title).c_str());
        dialog.result = 0;
        // Where the search for the next edit field starts. With controls edit (disabled), edit,
        // check, edit, the first text goes to index 1 and the second to index 3; a third finds no
        // field and is dropped.
        size_t nextEdit = 0;
        auto press = [&](int id) {
            // A disabled control swallows the press, though the answer is spent. An id without a
            // control is still passed to the handler. A check box is toggled first, so the handler
            // sees its new state.
            DialogControl* c = dialog.control(id);
            if (c && !c->enabled) return;
            if (c && c->kind == Kind::Check) c->checked = !c->checked;
            handler.clicked(dialog, id);
        };
        // Every answer ends the dialog or moves through it, so the loop ends with the list.
        while (dialog.result == 0) {
            Answer a;
            bool have = false;
            {
                // The lock covers only the taking of the answer. The handler runs without it, so
                // it may open a message box or inject an event, both of which lock the same mutex.
                std::lock_guard lock(mutex_);
                if (!answers_.empty()) {
                    a = answers_.front();
                    answers_.pop_front();
                    have = true;
                }
            }
            // When the script has run out, the dialog is cancelled as a player would do it. If the
            // handler does not end it, it is ended here, so a dialog cannot wait forever for an
            // answer.
            if (!have) {
                handler.clicked(dialog, kDialogCancel);
                if (dialog.result == 0) dialog.end(kDialogCancel);
                break;
            }
            switch (a.kind) {
                case Answer::Kind::Text: {
                    size_t i = nextEdit;
                    while (i < dialog.controls.size() &&
                           (dialog.controls[i].kind != Kind::Edit || !dialog.controls[i].enabled))
                        ++i;
                    if (i >= dialog.controls.size()) {
                        std::fprintf(stderr, "(no edit field left for the text answer)\n");
                        break;
                    }
                    nextEdit = i + 1;
                    DialogControl& c = dialog.controls[i];
                    dialog.setText(c.id, a.text);
                    handler.edited(dialog, c.id);
                    break;
                }
                case Answer::Kind::Click:
                    press(a.id);
                    break;
                case Answer::Kind::Ok:
                case Answer::Kind::Yes: {
                    int id = kDialogOk;
                    // There is no break, so the last button marked as default wins; kDialogOk
                    // serves when none is marked.
                    for (const DialogControl& c : dialog.controls)
                        if (c.kind == Kind::Button && c.defaultButton) id = c.id;
                    press(id);
                    break;
                }
                // Cancel, No, Abort, Retry and Ignore all press the cancel button.
                default:
                    press(kDialogCancel);
                    break;
            }
        }
        return dialog.result;
    }

    void setMenu(const std::vector<MenuItem>& bar) override {
        std::lock_guard lock(mutex_);
        menu_ = bar;
        // Counts calls, not differences: setting the same bar again raises the number too.
        ++menuUpdates_;
    }
    void setMenuBarVisible(bool visible) override {
        std::lock_guard lock(mutex_);
        menuVisible_ = visible;
    }
    bool menuBarShown() const override {
        std::lock_guard lock(mutex_);
        return shownLocked();
    }
    int menuBarHeight() const override {
        std::lock_guard lock(mutex_);
        // The height depends only on there being a menu, so a bar hidden in full screen still
        // reports it. A negative option counts as 0.
        return menu_.empty() ? 0 : std::max(0, options_.menuBarHeight);
    }

    std::vector<MenuItem> menuModel() const {
        std::lock_guard lock(mutex_);
        return menu_;
    }
    bool menuVisibleFlag() const {
        std::lock_guard lock(mutex_);
        return menuVisible_;
    }
    int menuUpdateCount() const {
        std::lock_guard lock(mutex_);
        return menuUpdates_;
    }

    bool choose(uint32_t id) {
        {
            std::lock_guard lock(mutex_);
            // The search, the greyed test and the queuing happen under one lock, so setMenu cannot
            // replace the menu between them. Success means only that the Menu event is queued; it
            // takes effect when the event is polled.
            if (id == 0 || !shownLocked()) return false;
            const MenuItem* item = findItem(menu_, id, 0);
            if (!item || item->greyed) return false;
            WindowEvent event;
            event.type = EventType::Menu;
            event.value = static_cast<int>(id);
            events_.push_back(event);
        }
        arrived_.notify_all();
        return true;
    }

    // The warped pointer arrives as a move, as a window system reports it.
    void warpPointer(int x, int y) override {
        WindowEvent event;
        event.type = EventType::MouseMove;
        event.x = x;
        event.y = y;
        inject(event);
    }

    void inject(const WindowEvent& event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        arrived_.notify_all();
    }

    std::vector<std::string> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    AudioSource* audio_ = nullptr;
    uint32_t audioStartMs_ = 0;
    uint64_t audioFrames_ = 0;
    std::vector<int16_t> recorded_;
    // Sides beyond this are refused instead of allocating gigabytes for a damaged size.
    static constexpr int kMaxSide = 16384;
    static constexpr int kMenuDepthLimit = 16;

    // The caller holds mutex_. A null out still removes the event, which discards it.
    bool take(WindowEvent* out) {
        if (events_.empty()) return false;
        if (out) *out = events_.front();
        events_.pop_front();
        return true;
    }

    // The same rule as a window: always in window mode, on request in full screen.
    bool shownLocked() const { return !menu_.empty() && (!fullScreen_ || menuVisible_); }

    // A command item as a player can reach it (the same depth limit as a drawn menu).
    static const MenuItem* findItem(const std::vector<MenuItem>& items, uint32_t id, int depth) {
        // The bar itself is depth 0, so items down to depth 16 are found. The limit also bounds
        // the recursion.
        if (depth > kMenuDepthLimit) return nullptr;
        for (const MenuItem& item : items) {
            if (item.separator) continue;
            if (item.popup) {
                if (item.greyed) continue;  // a greyed pop-up cannot be opened
                // A pop-up's own id is never matched, only the items inside it. A greyed command
                // is returned like any other; choose turns it down.
                if (const MenuItem* found = findItem(item.children, id, depth + 1)) return found;
            } else if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }

    void resizeBuffer(int width, int height) {
        // The lent frame is dropped without being copied, as its size need not match the new
        // buffer.
        lent_ = nullptr;
        buffer_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        shownWidth_ = shownHeight_ = 0;  // the next frame is taken whole
    }

    HeadlessOptions options_;
    WindowSetup setup_;
    bool open_ = false;
    bool fullScreen_ = false;
    std::vector<uint32_t> buffer_;
    // The frame presented last when it was lent to be shown as it is (then buffer_ is behind).
    const uint32_t* lent_ = nullptr;
    // The size of the frame presented last (0 after the buffer was made anew).
    int shownWidth_ = 0;
    int shownHeight_ = 0;

    // Guards the events, the wake flag, the answers, the recorded messages and the menu fields.
    // The picture and audio fields are used without it, so calls such as present, readBack and
    // render must not overlap with others that touch the same fields.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<WindowEvent> events_;
    bool woken_ = false;
    std::deque<Answer> answers_;
    std::vector<std::string> shown_;
    std::vector<MenuItem> menu_;
    bool menuVisible_ = false;
    int menuUpdates_ = 0;
};

}  // namespace

std::unique_ptr<Backend> createHeadlessBackend(const HeadlessOptions& options) {
    return std::make_unique<HeadlessBackend>(options);
}

// This and the functions below reach past the Backend interface. The kind test is what makes the
// cast valid, so no other class may report Headless. With another backend they do nothing or
// return an empty value, zero or false.
void renderAudio(Backend& backend, uint32_t untilMs) {
    if (backend.kind() == BackendKind::Headless)
        static_cast<HeadlessBackend&>(backend).render(untilMs);
}

// Returns a copy, empty unless recordAudio was set. The samples are interleaved, two for each
// frame.
std::vector<int16_t> recordedAudio(const Backend& backend) {
    if (backend.kind() != BackendKind::Headless) return {};
    return static_cast<const HeadlessBackend&>(backend).recorded();
}

uint64_t audioFramesRendered(const Backend& backend) {
    if (backend.kind() != BackendKind::Headless) return 0;
    return static_cast<const HeadlessBackend&>(backend).audioFrames();
}

void injectEvent(Backend& backend, const WindowEvent& event) {
    if (backend.kind() == BackendKind::Headless)
        static_cast<HeadlessBackend&>(backend).inject(event);
}

std::vector<std::string> shownMessages(const Backend& backend) {
    if (backend.kind() != BackendKind::Headless) return {};
    return static_cast<const HeadlessBackend&>(backend).shown();
}

std::vector<MenuItem> menuModel(const Backend& backend) {
    if (backend.kind() != BackendKind::Headless) return {};
    return static_cast<const HeadlessBackend&>(backend).menuModel();
}

bool menuBarVisibleFlag(const Backend& backend) {
    return backend.kind() == BackendKind::Headless &&
           static_cast<const HeadlessBackend&>(backend).menuVisibleFlag();
}

int menuUpdates(const Backend& backend) {
    if (backend.kind() != BackendKind::Headless) return 0;
    return static_cast<const HeadlessBackend&>(backend).menuUpdateCount();
}

// False does not tell a different backend from an item that is missing, greyed or out of reach
// because the bar is not shown.
bool chooseMenuItem(Backend& backend, uint32_t id) {
    return backend.kind() == BackendKind::Headless &&
           static_cast<HeadlessBackend&>(backend).choose(id);
}

}  // namespace tov::platform
