// Parsing of the answer list of a headless run.
#include "core/run_options.h"

namespace tov {

// Splits the list at commas and turns the words into answers in their given order, stopping with a
// message at the first unknown one. Results are gathered locally and moved to out at the end, so a
// failure leaves the caller's list as it was; both out and error may be null.
bool parseAnswers(const std::string& list, std::vector<platform::Answer>* out, std::string* error) {
    using Kind = platform::Answer::Kind;
    std::vector<platform::Answer> answers;
    size_t pos = 0;
    // The position may equal the size, so "yes," yields an empty last word, which is refused as
    // unknown.
    while (pos <= list.size() && !list.empty()) {
        size_t end = list.find(',', pos);
        std::string word =
            list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        platform::Answer a;
        if (word.rfind("text:", 0) == 0) {
            a.kind = Kind::Text;
            a.text = platform::utf8ToSjis(word.substr(5));
        } else if (word == "yes")
            a.kind = Kind::Yes;
        else if (word == "no")
            a.kind = Kind::No;
        else if (word == "ok")
            a.kind = Kind::Ok;
        else if (word == "cancel")
            a.kind = Kind::Cancel;
        else if (word.rfind("click:", 0) == 0 && word.size() > 6 && word.size() < 12 &&
                 word.find_first_not_of("0123456789", 6) == std::string::npos) {
            // The length test admits one to five digits, so the id is at most 99999 and std::stoi
            // cannot overflow or throw.
            a.kind = Kind::Click;
            a.id = std::stoi(word.substr(6));
        } else {
            if (error)
                *error =
                    "unknown answer \"" + word + "\" (yes, no, ok, cancel, text:STRING, click:ID)";
            return false;
        }
        answers.push_back(std::move(a));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (out) *out = std::move(answers);
    return true;
}

}  // namespace tov
