// The Windows message-box style word: its buttons and its default answer, shared by the backends.
#include "platform/platform.h"

namespace tov::platform {

// Only the low four bits count, so 0x24 gives Yes and No. The list is never empty and its order
// matters, because defaultAnswer takes an index into it.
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

// 0x104 is a Yes/No box with index 1, so No; 0x201 has index 2 in a box of two buttons, so OK.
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

int safeAnswer(uint32_t type) {
    const std::vector<int> buttons = messageBoxButtons(type);
    // The preference is the outer loop, so Cancel wins over No wherever the buttons stand: type 3
    // gives Cancel, type 4 No.
    for (int wanted : {kAnswerCancel, kAnswerNo})
        for (int b : buttons)
            if (b == wanted) return b;
    return defaultAnswer(type);
}

// Walks from the start, since a byte alone does not show whether it begins or ends a character.
// With limit 2, the bytes 0x41 0x82 0xA0 are cut to 1.
size_t cutSjis(std::string_view sjis, size_t limit) {
    if (sjis.size() <= limit) return sjis.size();
    size_t i = 0;
    while (i < limit) {
        const uint8_t c = static_cast<uint8_t>(sjis[i]);
        const size_t size = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (i + size > limit) break;
        i += size;
    }
    return i;
}

// Id 0 never matches, as several controls may share it. The pointer goes stale when controls
// reallocates.
DialogControl* Dialog::control(int id) {
    for (DialogControl& c : controls)
        if (c.id == id && id != 0) return &c;
    return nullptr;
}

const DialogControl* Dialog::control(int id) const {
    for (const DialogControl& c : controls)
        if (c.id == id && id != 0) return &c;
    return nullptr;
}

void Dialog::setText(int id, std::string_view sjis) {
    DialogControl* c = control(id);
    if (!c) return;
    // The copy is complete before the assignment, so sjis may be a view of the control's own text.
    c->text = std::string(sjis.substr(
        0, c->kind == DialogControl::Kind::Edit ? cutSjis(sjis, c->maxBytes) : sjis.size()));
}

}  // namespace tov::platform
