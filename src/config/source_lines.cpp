// Source lines of preprocessed texts.
#include "config/source_lines.h"

#include <algorithm>

namespace tov {

// Turns a text into one line number per byte, then packs that array into marks only where the
// number changes, so that lineAt() can find an offset's line by binary search.
LineOfByte linesOfSource(std::string_view text, uint32_t firstLine) {
    LineOfByte lines(text.size());
    uint32_t line = firstLine;
    for (size_t i = 0; i < text.size(); ++i) {
        lines[i] = line;
        if (text[i] == '\n') ++line;
    }
    return lines;
}

SourceLines SourceLines::from(const LineOfByte& lines) {
    SourceLines out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (out.marks.empty() || out.marks.back().line != lines[i])
            out.marks.push_back({static_cast<uint32_t>(i), lines[i]});
    return out;
}

uint32_t SourceLines::lineAt(uint32_t offset) const {
    if (marks.empty()) return 0;
    // upper_bound gives the first mark past offset, so the mark before it covers the byte.
    auto after = std::upper_bound(marks.begin(), marks.end(), offset,
                                  [](uint32_t o, const Mark& m) { return o < m.offset; });
    return after == marks.begin() ? marks.front().line : std::prev(after)->line;
}

}  // namespace tov
