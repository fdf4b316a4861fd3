// Movies: the Movie command on the game thread, and their opening, playing, pausing and
// stopping on the main thread, which draws each frame into the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/rect.h"
#include "platform/platform.h"

namespace tov {

struct EngineSystem;
struct ScriptState;

inline constexpr int32_t kMovieStartRequested = 0;
inline constexpr int32_t kMoviePlaying = 1;
inline constexpr int32_t kMovieEnded = 99;

// What the two threads share of a movie: the game thread writes the name and asks; the main
// thread opens, plays and ends it and writes state, which the game thread reads once a frame.
struct MovieState {
    char movieName[64] = {};
    std::atomic<int32_t> state{kMovieStartRequested};
    int32_t paused = 0;
    uint32_t keptFlip = 0;
    uint32_t keptUnactiveRun = 0;
    // The client rectangle while the movie plays (a click inside it ends the movie).
    Rect client{};

    // Main thread only: the open movie, its clock and the picture last drawn.
    std::unique_ptr<platform::Movie> movie;
    uint32_t startedMs = 0;
    uint32_t pausedAtMs = 0;
    uint32_t pausedMs = 0;
    std::vector<uint32_t> frame;
    // The sound track: its own reading of the file, mixed by the host's sound module (0: none).
    std::unique_ptr<platform::File> soundFile;
    uint32_t soundStream = 0;
};

// Installs the handler of Movie into the table that RegisterBuiltinCommands filled.
void RegisterMovieCommand(ScriptState& script);

// Menu command 40008: opens the movie named in the state in "Movie" and starts it, or sets
// the state to ended (with the failure message when the file opens but cannot play).
void StartMovie(EngineSystem& engine);
// Menu command 40009, and the movie's end: closes it, puts the menu and the flags back.
void StopMovie(EngineSystem& engine);
// Menu command 40010: pauses a playing movie, or resumes a paused one.
void ToggleMoviePause(EngineSystem& engine);
// The main loop's step: while a movie plays, shows its frame for the time played so far and
// posts 40009 once it has ended. True when a movie is playing.
bool PresentMovieFrame(EngineSystem& engine);

}  // namespace tov
