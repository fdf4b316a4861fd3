// Where the bytes of a preprocessed text were in the source as its author wrote it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tov {

// One source line (1-based) per byte of a text; the passes that move bytes keep it in step.
using LineOfByte = std::vector<uint32_t>;

// The lines of a source text as it was read: each byte gets the line it stands on, counting
// from firstLine.
LineOfByte linesOfSource(std::string_view text, uint32_t firstLine = 1);

// A compact form of LineOfByte kept with a running script: the offsets where the line changes.
struct SourceLines {
    struct Mark {
        uint32_t offset;
        uint32_t line;
    };
    std::vector<Mark> marks;  // ascending offsets

    static SourceLines from(const LineOfByte& lines);
    // The source line of the byte at offset (the last byte's line past the end); 0 when the
    // text has no lines recorded.
    uint32_t lineAt(uint32_t offset) const;
    bool empty() const { return marks.empty(); }
};

}  // namespace tov
