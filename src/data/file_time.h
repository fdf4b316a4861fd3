// The last-write time of a file as the index records it (Windows FILETIME units).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tov {

// 100-nanosecond intervals since 1601-01-01 UTC, the unit the stored index uses.
// nullopt when the file cannot be reached.
std::optional<uint64_t> fileWriteTime(const std::string& hostPath);

}  // namespace tov
