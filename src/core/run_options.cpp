// Parsing of the answer list of a headless run.
#include "core/run_options.h"

namespace tov {

bool parseAnswers(const std::string& list, std::vector<platform::Answer>* out, std::string* error) {
    using Kind = platform::Answer::Kind;
    std::vector<platform::Answer> answers;
    size_t pos = 0;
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
        else {
            if (error)
                *error = "unknown answer \"" + word + "\" (yes, no, ok, cancel, text:STRING)";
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
