// The last-write time of a file, through the standard library's file system clock.
#include "platform/platform.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace tov::platform {

// Turns a file's write time into 100-nanosecond ticks by moving it to the system clock and
// shifting the epoch; a file that cannot be queried gives nullopt.
std::optional<uint64_t> fileWriteTime(const std::string& hostPath) {
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(std::filesystem::path(hostPath), error);
    if (error) return std::nullopt;
    const auto system = std::chrono::file_clock::to_sys(stamp);
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count() /
        100;
    constexpr int64_t kUnixEpochAsFiletime = 116444736000000000;
    const int64_t filetime = ticks + kUnixEpochAsFiletime;
    // A stamp before the target epoch would wrap to a huge unsigned value, so it becomes 0.
    return filetime < 0 ? 0 : static_cast<uint64_t>(filetime);
}

}  // namespace tov::platform
