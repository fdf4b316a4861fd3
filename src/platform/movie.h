// Movies: a video file decoded frame by frame and drawn into the client area (part of the
// platform interface; included by platform.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tov::platform {

// Limits on what a movie file may ask for: beyond them the file is refused when it opens.
inline constexpr int kMaxMovieSide = 8192;
inline constexpr uint64_t kMaxMovieMs = 24ull * 3600 * 1000;

// An open movie. Frames are asked for by time and come in order: the decoder reads on from its
// position and never seeks back (a movie plays forwards). Not thread-safe: one thread uses it.
class Movie {
  public:
    virtual ~Movie() = default;
    // The video's own size in pixels (sample aspect applied) and its length in milliseconds
    // (the container's duration, or the stream's when the container has none).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual uint64_t durationMs() const = 0;
    // Draws the frame shown at timeMs (the last one whose time has come) into a picture of
    // outWidth x outHeight (0x00RRGGBB, top row first), scaled with its aspect kept and black
    // bars around it. False when the stream has ended (timeMs past the last frame, or the
    // decoder gave up on damaged data); out then keeps the last frame drawn.
    virtual bool frameAt(uint64_t timeMs, int outWidth, int outHeight,
                         std::vector<uint32_t>* out) = 0;
};

// Opens a movie file (host path). Null, with the reason in *error, when the file cannot be
// opened, has no video stream, declares a size of 0 or beyond kMaxMovieSide, or no decoder
// takes it; "cannot open" (not a movie at all) and "cannot play" (a movie that fails) are told
// apart by *cannotPlay.
std::unique_ptr<Movie> openMovie(const std::string& path, std::string* error, bool* cannotPlay);

}  // namespace tov::platform
