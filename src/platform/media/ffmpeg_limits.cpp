#include "platform/media/ffmpeg_limits.h"

#include <cstddef>
#include <mutex>

#include "platform/movie.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace tov::platform {

namespace {

// A frame of the largest movie in four bytes a pixel, with room for the decoders' padding.
constexpr size_t kLargestBlock = size_t{kMaxMovieSide} * kMaxMovieSide * 4 + (4u << 20);

}  // namespace

void limitMediaAllocations() {
    static std::once_flag once;
    std::call_once(once, [] { av_max_alloc(kLargestBlock); });
}

}  // namespace tov::platform
