// A text window's laid-out text put back from a saved game.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/host.h"
#include "text/text_window.h"

namespace tov {

bool RestoreTextWindow(TextWindow& w, std::string_view laidOut, uint32_t shown) {
    const auto length = static_cast<uint32_t>(laidOut.size());
    if (!w.buffer || length > w.capacity) {
        auto grown = std::unique_ptr<char[]>(new (std::nothrow) char[size_t{length} + 1]);
        if (!grown) {
            reportOutOfMemory();
            return false;
        }
        w.buffer = std::move(grown);
        w.capacity = length;
    }
    char* buffer = w.buffer.get();
    std::memcpy(buffer, laidOut.data(), length);
    std::memset(buffer + length, 0, size_t{w.capacity} + 1 - length);
    w.length = length;
    w.shown = std::min(shown, length);
    w.drawnChars = w.drawnLine = 0;
    // The reveal stands in the first line that does not end before it.
    uint32_t lineStart = 0;
    int32_t line = 0;
    for (;;) {
        const void* end = std::memchr(buffer + lineStart, kLineEnd, length - lineStart);
        const uint32_t lineEnd =
            end ? static_cast<uint32_t>(static_cast<const char*>(end) - buffer) : length;
        if (lineEnd >= w.shown || lineEnd >= length) break;
        lineStart = lineEnd + 1;
        ++line;
    }
    // The counters are 16 bits wide; a stored text beyond them is shown, not walked past them.
    w.lineIndex = static_cast<int16_t>(std::min<int32_t>(line, INT16_MAX));
    w.lineChars = static_cast<int16_t>(std::min<uint32_t>(w.shown - lineStart, INT16_MAX));
    w.state |= text_state::Repaint;
    return true;
}

}  // namespace tov
