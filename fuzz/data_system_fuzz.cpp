// Fuzz target: the system data file. The input is the payload in the clear; it is scrambled
// under a fixed key behind a valid header, so that the fuzzer reaches the index records and the
// variables. What reads without error must write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "config/scramble.h"
#include "data/data_index.h"
#include "data/system_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tov;
    std::mt19937 random(1);
    std::vector<uint8_t> file = EncodeSystemData(DataIndex{}, {}, random);
    file.resize(56);
    const ScrambleKey key = ScrambleKey::deserialise(file.data() + 16);
    std::vector<uint8_t> payload(data, data + size);
    while (payload.size() % 107 == 0) payload.push_back(0);
    Scramble(key, payload.data(), payload.size());
    file.insert(file.end(), payload.begin(), payload.end());

    DataIndex index;
    std::vector<StoredVariable> variables;
    if (!DecodeSystemData(file, index, &variables).ok()) return 0;
    DataIndex again;
    std::vector<StoredVariable> reread;
    if (!DecodeSystemData(EncodeSystemData(index, variables, random), again, &reread).ok())
        std::abort();
    if (reread.size() != variables.size()) std::abort();
    for (size_t i = 0; i < reread.size(); ++i) {
        if (reread[i].name != variables[i].name || reread[i].type != variables[i].type ||
            reread[i].word != variables[i].word || reread[i].text != variables[i].text)
            std::abort();
    }
    return 0;
}
