// Movies: the Movie command and the main thread's side of playing one.
#include "core/movie.h"

#include <cstdio>
#include <string>

#include "base/host.h"
#include "base/message.h"
#include "config/text_scan.h"
#include "core/engine_system.h"
#include "core/menu_ids.h"
#include "core/window_proc.h"
#include "plugin/native_sound.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace tov {

namespace {

// Plays a movie as a hand-over between a script command and the main thread's functions, with the
// movie state as their common signal. The command stores the name, posts the start and then polls
// the state. StartMovie opens the file, takes away the menu and changes two flags for the time of
// the movie; PresentMovieFrame shows the picture that fits the elapsed time and posts the stop at
// the end. A failed start and a stop both go through endMovie, which restores the flags and lets
// the command finish.
bool pointInClient(const GameState& g, const Rect& client) {
    return g.pointerX >= client.left && g.pointerX < client.right && g.pointerY >= client.top &&
           g.pointerY < client.bottom;
}

// A step machine that is called again while it returns kCommandRunning: 0 asks for the start, 1
// waits for the main thread's answer, 2 plays, and 10 (the default case) waits for the end.
int CmdMovie(CommandContext& context) {
    ScriptState& s = context.script;
    if (!context.game) return kCommandFailed;
    GameState& g = *context.game;
    MovieState& m = g.movie;
    switch (s.step) {
        case 0: {
            std::string name;
            if (!GetArgRaw(s, name, sizeof m.movieName)) return kCommandFailed;
            std::snprintf(m.movieName, sizeof m.movieName, "%s", name.c_str());
            // Set before the post, so that step 1 cannot take a state left from an earlier movie
            // for the answer.
            m.state = kMovieStartRequested;
            s.ports.host->postMenuCommand(kCmdMovie1);
            s.step = 1;
            return kCommandRunning;
        }
        case 1: {
            // Read once, as the main thread may change it between the two tests. A failed start
            // counts as finished, so the script goes on.
            const int32_t state = m.state;
            if (state == kMovieStartRequested) return kCommandRunning;
            if (state != kMoviePlaying) {
                m.state = kMovieStartRequested;
                return kCommandFinished;
            }
            s.step = 2;
            [[fallthrough]];
        }
        case 2: {
            const bool click = (s.input.buttonsPressed & 1) && pointInClient(g, m.client);
            if (click || s.input.keysPressed != 0 || m.state != kMoviePlaying) {
                s.ports.host->postMenuCommand(kCmdMovie2);
                s.step = 10;
                return kCommandRunning;
            }
            if (s.input.buttonsPressed & 2) s.ports.host->postMenuCommand(kCmdMovie3);
            return kCommandRunning;
        }
        default:
            if (m.state != kMovieEnded) return kCommandRunning;
            m.state = kMovieStartRequested;
            return kCommandFinished;
    }
}

// The flags the movie took away come back, and the state says it is over.
void endMovie(EngineSystem& e) {
    MovieState& m = e.game.movie;
    if (m.keptFlip) e.config.drawFlags |= kDrawFlagFlip;
    m.keptFlip = 0;
    // Only this one bit goes back to its kept value; changes to the other flags during the movie
    // stay.
    e.config.configFlags = (e.config.configFlags & ~kConfigFlagUnactiveRun) | m.keptUnactiveRun;
    // Last, because the waiting script command goes on as soon as it sees this.
    m.state = kMovieEnded;
}

// "Movie\NAME" on disk; empty when the name leaves the directory or is not there.
std::string moviePath(const char* name) {
    const std::string& base = host().baseDirectory;
    const platform::Resolved dir = platform::resolveGamePath(base, "", "Movie");
    const platform::Resolved file = platform::resolveGamePath(base, "Movie", name);
    if (dir.error != platform::PathError::None || file.error != platform::PathError::None)
        return {};
    // A name with separators of its own may lead to another directory of the game.
    const std::string prefix = dir.path + "/";
    // The file must lie directly in the directory: Movie/a.avi passes, Movie/sub/a.avi does not.
    if (file.path.compare(0, prefix.size(), prefix) != 0 ||
        file.path.find('/', prefix.size()) != std::string::npos)
        return {};
    return file.path;
}

// The movie's sound goes through the host's own sound module when that is the one playing; a
// movie without a sound track (or a game's own module) plays silent.
void startSound(MovieState& m, const std::string& path) {
    m.soundFile = platform::File::open(path, platform::File::Mode::Read);
    if (!m.soundFile) return;
    const std::optional<uint64_t> size = m.soundFile->size();
    std::string error;
    auto decoder =
        platform::AudioDecoder::open(platform::fileReader(*m.soundFile, 0, size.value_or(0)),
                                     platform::AudioContainer::Any, &error);
    if (decoder) m.soundStream = nativeSoundStreamStart(std::move(decoder), 1.0f);
    if (!m.soundStream) m.soundFile.reset();
}

void stopSound(MovieState& m) {
    // The stream reads the file: it goes first.
    nativeSoundStreamStop(m.soundStream);
    m.soundStream = 0;
    m.soundFile.reset();
}

// Elapsed time without the pauses: started at 1000, paused for 500 in all, now 4000 gives 2500.
// While paused the clock stands at pausedAtMs. Unsigned arithmetic keeps the difference right when
// the counter wraps.
uint32_t playedMs(const MovieState& m) {
    const uint32_t now = m.paused ? m.pausedAtMs : platform::nowMs();
    return now - m.startedMs - m.pausedMs;
}

}  // namespace

void RegisterMovieCommand(ScriptState& script) {
    script.commands.SetCommandHandler("Movie", &CmdMovie);
}

void StartMovie(EngineSystem& e) {
    MovieState& m = e.game.movie;
    // Kept before the file is opened, since a failed start also runs endMovie, which writes it
    // back.
    m.keptUnactiveRun = e.config.configFlags & kConfigFlagUnactiveRun;
    const std::string path = moviePath(m.movieName);
    std::string error;
    bool cannotPlay = false;
    if (!path.empty()) m.movie = platform::openMovie(path, &error, &cannotPlay);
    if (!m.movie) {
        if (cannotPlay) {
            std::fprintf(stderr, "tov: movie %s: %s\n", platform::sjisToUtf8(m.movieName).c_str(),
                         error.c_str());
            showMessage(platform::utf8ToSjis("ムービーの再生に失敗しました。").c_str(), "error",
                        kMessageOk);
        }
        endMovie(e);
        return;
    }
    m.paused = 0;
    m.pausedMs = 0;
    m.startedMs = platform::nowMs();
    m.frame.clear();
    m.client = e.window.clientRect;
    // Keeps the game thread running frames in an inactive window, so the Movie command still sees
    // the end.
    e.config.configFlags |= kConfigFlagUnactiveRun;
    m.keptFlip = e.config.drawFlags & kDrawFlagFlip;
    e.config.drawFlags &= ~kDrawFlagFlip;
    e.window.hasMenu = false;
    syncMenu(e);
    startSound(m, path);
    // Set after the setup, since it lets the script command go on, and before the first picture,
    // since PresentMovieFrame draws in no other state.
    m.state = kMoviePlaying;
    PresentMovieFrame(e);
}

void StopMovie(EngineSystem& e) {
    MovieState& m = e.game.movie;
    // The script command and the end of the movie can both post a stop; the later one finds
    // nothing to do.
    if (m.state != kMoviePlaying) return;
    stopSound(m);
    m.movie.reset();
    m.frame.clear();
    e.window.hasMenu = e.config.window.menu && e.config.screenMode == 1;
    syncMenu(e);
    endMovie(e);
}

void ToggleMoviePause(EngineSystem& e) {
    MovieState& m = e.game.movie;
    if (!m.movie) return;
    if (m.paused) {
        // The length of this pause joins the total, so playback goes on from the moment it stopped
        // at.
        m.pausedMs += platform::nowMs() - m.pausedAtMs;
        m.paused = 0;
    } else {
        m.pausedAtMs = platform::nowMs();
        m.paused = 1;
    }
    nativeSoundStreamPlaying(m.soundStream, m.paused == 0);
}

bool PresentMovieFrame(EngineSystem& e) {
    MovieState& m = e.game.movie;
    if (m.state != kMoviePlaying || !m.movie) return false;
    const int w = e.config.window.clientWidth, h = e.config.window.clientHeight;
    const bool goesOn = m.movie->frameAt(playedMs(m), w, h, &m.frame);
    if (!m.frame.empty() && e.backend) e.backend->present({m.frame.data(), w, h, w});
    // The end is told once: the stop it posts closes the movie.
    if (!goesOn && !m.paused) {
        e.postCommand(kCmdMovie2);
        // Marking it paused keeps the test above false on later calls and holds the clock at the
        // end.
        m.paused = 1;
        m.pausedAtMs = platform::nowMs();
    }
    return true;
}

}  // namespace tov
