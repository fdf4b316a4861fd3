// Fuzz target: the headless runner's input script (timed clicks, keys, moves and menu commands).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/headless_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tov::InputScript input;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (input.parse(text, &error)) {
        std::vector<tov::platform::WindowEvent> due;
        // Deliver in a few steps; every event comes out exactly once.
        for (uint64_t frame : {uint64_t{0}, uint64_t{10}, uint64_t{1} << 41})
            input.take(frame, &due);
        if (due.size() != input.events.size() || !input.finished()) __builtin_trap();
    } else if (error.rfind("line ", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
