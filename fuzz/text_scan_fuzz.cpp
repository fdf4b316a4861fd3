// Fuzz target of the text scanning helpers that read outside text: clean-up, tokens, blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/host.h"
#include "config/text_scan.h"
#include "platform/platform.h"

namespace {

// Answers every message box at once, without printing or recording it.
class SilentBackend final : public tov::platform::Backend {
  public:
    tov::platform::BackendKind kind() const override {
        return tov::platform::BackendKind::Headless;
    }
    void desktopSize(int* width, int* height) const override { *width = *height = 0; }
    bool openWindow(const tov::platform::WindowSetup&) override { return false; }
    void closeWindow() override {}
    bool windowOpen() const override { return false; }
    void setTitle(std::string_view) override {}
    bool setFullScreen(bool) override { return false; }
    bool fullScreen() const override { return false; }
    void setClientSize(int, int) override {}
    void setCursorVisible(bool) override {}
    // Returns false and leaves the event unwritten, so a loop that drains events ends at once.
    bool pollEvent(tov::platform::WindowEvent*) override { return false; }
    bool waitEvent(tov::platform::WindowEvent*, uint32_t) override { return false; }
    void wakeUp() override {}
    void present(const tov::platform::FrameView&) override {}
    bool readBack(std::vector<uint32_t>*, int*, int*) override { return false; }
    int messageBox(std::string_view, std::string_view, uint32_t type) override {
        return tov::platform::defaultAnswer(type);
    }
};

}  // namespace

// Cleans one copy of the text and reads tokens from it, then searches the uncleaned text for
// bracketed blocks and passes it to the remaining helpers. Only the block search has its result
// checked; the other calls just have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentBackend backend;
    // The host keeps a plain pointer, so the backend is static and outlives each call.
    tov::host().backend = &backend;

    std::string text(reinterpret_cast<const char*>(data), size);
    // Cutting at the first zero byte also makes size() equal the C string's length, which the
    // bounds check on blocks relies on.
    text.resize(std::strlen(text.c_str()));  // the helpers see zero-terminated text

    // stripComments edits in place, so it gets its own writable copy with a terminator, and the
    // original text stays whole for the block search.
    std::vector<char> cleaned(text.begin(), text.end());
    cleaned.push_back(0);
    tov::stripComments(cleaned.data());

    char token[64];
    for (const char* p = cleaned.data(); *p; ++p) tov::nextToken(p, token, sizeof token);

    size_t length = 0;
    int blocks = 0;
    for (const char* p = text.c_str(); *p && blocks < 32; ++p) {
        if (*p != '(' && *p != '{' && *p != '[') continue;
        // Counts opening brackets, matched or not. Without the limit of 32, a long run of "("
        // could start a fresh search of the remaining text at each one.
        ++blocks;
        if (const char* content = tov::findBracketed(p, &length, 0)) {
            // The content lies inside the text.
            if (content < text.c_str() || content + length > text.c_str() + text.size())
                __builtin_trap();
        }
    }
    tov::isPlainName(text.c_str());
    tov::parseInt(text.c_str());
    tov::keywordValue(text.c_str());
    // The last two bytes are the search word: in "abcd" it looks for "cd", which is there to be
    // found at the end if not sooner. Shorter texts are skipped, so the word is always shorter
    // than the text.
    if (text.size() > 2) tov::findTextNoCase(text.c_str(), text.c_str() + text.size() - 2);
    return 0;
}
