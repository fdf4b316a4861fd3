// Fuzz target of the data index as the system data file stores it: any bytes restored, and what
// was restored stored again and restored to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/data_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tov::DataIndex index;
    size_t used = 0;
    const int restored = tov::RestoreDataIndex(index, data, size, &used);
    if (used > size) std::abort();
    if (!restored) return 0;
    std::vector<uint8_t> stored;
    tov::SerialiseDataIndex(index, stored);
    tov::DataIndex again;
    size_t againUsed = 0;
    if (tov::RestoreDataIndex(again, stored.data(), stored.size(), &againUsed) != 1) std::abort();
    if (againUsed != stored.size()) std::abort();
    std::vector<uint8_t> twice;
    tov::SerialiseDataIndex(again, twice);
    if (twice != stored) std::abort();
    return 0;
}
