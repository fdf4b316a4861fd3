// Fuzz target of the headless runner's answer list (--answer): any text parses or is refused
// with a reason, and a parsed list holds one answer per comma-separated word.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    std::vector<tov::platform::Answer> answers;
    std::string error;
    if (tov::parseAnswers(list, &answers, &error)) {
        if (!error.empty()) std::abort();
        const size_t words = list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), ',');
        if (answers.size() != words) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
