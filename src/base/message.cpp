// The message-box service, the last-error box, the dialog preparation hook and the debug log.
#include "base/message.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/directories.h"
#include "base/host.h"

namespace tov {

int logStarted = 0;

namespace {

int showBox(const char* text, const char* caption, uint32_t type) {
    return answerBox(host().backend, text, caption, type);
}

}  // namespace

int answerBox(platform::Backend* backend, const char* text, const char* caption, uint32_t type) {
    if (!text) text = "";
    if (!caption) caption = "";
    int answer = backend ? backend->messageBox(text, caption, type) : platform::kAnswerNotShown;
    if (answer != platform::kAnswerNotShown) return answer;
    answer = platform::safeAnswer(type);
    const std::vector<int> buttons = platform::messageBoxButtons(type);
    std::string out = platform::sjisToUtf8(caption) + ": " + platform::sjisToUtf8(text);
    if (buttons.size() > 1)
        out +=
            std::string(" (no box could be shown; answered ") + platform::answerName(answer) + ")";
    std::fputs((out + "\n").c_str(), stderr);
    std::fflush(stderr);
    // The log takes the engine's own bytes: the question as the game wrote it.
    std::string logged = std::string(caption) + ": " + text;
    if (buttons.size() > 1) logged += std::string(" -> ") + platform::answerName(answer);
    writeDebugLog(logged.data(), logged.size());
    return answer;
}

int showMessage(const char* text, const char* caption, uint32_t type) {
    Host& h = host();
    if (!text) text = "";
    if (!caption) caption = "";
    h.frameTimer.timingReset = 1;
    // The turn is given away while the box is up, so that the other thread keeps serving the
    // window (or running frames) meanwhile; it is taken back before this thread goes on.
    platform::Event* turn = h.loopSignal;
    if (turn) turn->set();
    prepareForDialog();
    h.ui->showCursor(+1);
    int answer = showBox(text, caption, type);
    h.ui->showCursor(-1);
    if (turn) turn->wait(platform::kInfinite);
    return answer;
}

int showMessageIf(const char* text, const char* caption, uint32_t type, int show) {
    return show ? showMessage(text, caption, type) : 0;
}

int showLastError() {
    // errno's text from the standard library (thread-safe, unlike strerror).
    std::string text = std::error_code(errno, std::generic_category()).message();
    prepareForDialog();
    showBox(text.c_str(), "Error", kMessageInformation);
    return 1;
}

void prepareForDialog() {
    host().ui->prepareForDialog();
}

int writeDebugLog(const void* data, size_t length) {
    Host& h = host();
    const std::string remembered = h.currentDirectory;
    selectSubdirectory("DebugLog", 1);

    platform::Resolved where = resolveInCurrent("tov_log.txt", false);
    std::unique_ptr<platform::File> file;
    const bool first = logStarted == 0;
    if (where.error == platform::PathError::None)
        file = platform::File::open(
            where.path, first ? platform::File::Mode::Write : platform::File::Mode::Append);
    if (first) logStarted = 1;
    if (!file) {
        h.currentDirectory = remembered;
        return 0;
    }
    // One consistent mode: the bytes are written unchanged, line feeds included.
    if (length > 0 && data) file->write(data, length);
    file->write("\n", 1);
    file.reset();
    h.currentDirectory = remembered;
    return 1;
}

void authorNotice(const std::string& utf8Line) {
    std::fprintf(stderr, "tov: %s\n", utf8Line.c_str());
    std::fflush(stderr);
    const std::string sjis = platform::utf8ToSjis(utf8Line);
    writeDebugLog(sjis.data(), sjis.size());
}

}  // namespace tov
