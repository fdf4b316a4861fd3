// The Windows message-box style word: its buttons and its default answer, shared by the backends.
#include "platform/platform.h"

namespace tov::platform {

std::vector<int> messageBoxButtons(uint32_t type) {
    switch (type & 0xF) {
        case 1:
            return {kAnswerOk, kAnswerCancel};
        case 2:
            return {kAnswerAbort, kAnswerRetry, kAnswerIgnore};
        case 3:
            return {kAnswerYes, kAnswerNo, kAnswerCancel};
        case 4:
            return {kAnswerYes, kAnswerNo};
        case 5:
            return {kAnswerRetry, kAnswerCancel};
        default:
            return {kAnswerOk};
    }
}

int defaultAnswer(uint32_t type) {
    std::vector<int> buttons = messageBoxButtons(type);
    // The default-button bits (0x100 second, 0x200 third) choose among the buttons; a choice
    // beyond the last button falls back to the first, as Windows does.
    size_t index = (type >> 8) & 0xF;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

const char* answerName(int answer) {
    switch (answer) {
        case kAnswerOk:
            return "OK";
        case kAnswerCancel:
            return "Cancel";
        case kAnswerAbort:
            return "Abort";
        case kAnswerRetry:
            return "Retry";
        case kAnswerIgnore:
            return "Ignore";
        case kAnswerYes:
            return "Yes";
        case kAnswerNo:
            return "No";
        default:
            return "?";
    }
}

}  // namespace tov::platform
