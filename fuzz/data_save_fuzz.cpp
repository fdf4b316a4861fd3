// Fuzz target: the save file. The input is read three ways: as a snapshot in the clear, as an
// info block, and as a whole file behind this game's key. A snapshot that reads must write and
// read back the same.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tov;
    auto snapshot = DecodeSnapshot(data, size);
    if (snapshot.ok()) {
        const std::vector<uint8_t> once = EncodeSnapshot(*snapshot);
        auto again = DecodeSnapshot(once.data(), once.size());
        if (!again.ok() || EncodeSnapshot(*again) != once) std::abort();
    }
    auto info = DecodeInfo(data, size);
    if (info.ok()) {
        std::vector<uint8_t> written;
        for (const InfoItem& item : *info) AppendInfoItem(item, written);
        auto again = DecodeInfo(written.data(), written.size());
        if (!again.ok() || again->size() != info->size()) std::abort();
    }
    std::array<uint8_t, kSaveFileKeySize> key{};
    if (size >= kSaveFileKeySize)
        for (size_t i = 0; i < kSaveFileKeySize; ++i) key[i] = data[i];
    auto parts = DecodeSaveFile(data, size, key);
    if (parts.ok()) {
        (void)DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size());
        (void)ReplaceSaveInfo(data, size, "x");
    }
    return 0;
}
