// The preprocessing passes: defines collected and substituted, macros cut out, scenes indexed.
#include "config/preprocess.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/host.h"
#include "base/message.h"
#include "config/field_copy.h"
#include "config/text_scan.h"
#include "platform/platform.h"

namespace tov {

namespace {

constexpr char kDefineWord[] = "#Define";
constexpr char kMacroWord[] = "#Macro";
constexpr char kEndMacroWord[] = "#EndMacro";
constexpr char kSceneWord[] = "#SceneName";
constexpr char kStartWord[] = "#Start";

constexpr size_t wordLength(const char* word) {
    return std::char_traits<char>::length(word);
}

// Shows a message given in UTF-8 (converted once per call site by the caller's static).
void showSjis(const std::string& text, const char* caption) {
    showMessage(text.c_str(), caption, kMessageOk);
}

// Longest directive block that is looked at: a block that does not close within it counts as
// unclosed, so that a text full of unclosed blocks is not scanned to its end once per block.
constexpr size_t kMaxNameBlock = 4096;        // "#Macro" and "#SceneName": a name of 63 bytes
constexpr size_t kMaxDefineBlock = 64 << 10;  // "#Define": a name and its value

// Reads the bracketed block at text and its first argument as a name of at most 63 bytes.
// Returns the byte after the block's closing bracket (the name in name and the block's
// contents in copy), or null when the block or the name cannot be read.
const char* readNamedBlock(const char* text, size_t window, std::unique_ptr<char[]>& copy,
                           char* name, size_t nameSize, int* nameLength) {
    const char* end = nullptr;
    if (strnlen(text, window + 1) > window) {
        const std::string part(text, window);
        const char* partEnd = extractBracketed(part.c_str(), copy);
        if (partEnd) end = text + (partEnd - part.c_str());
    } else {
        end = extractBracketed(text, copy);
    }
    if (!end) return nullptr;
    const int n = nextToken(copy.get(), name, nameSize);
    if (n < 0) return nullptr;
    *nameLength = n;
    return end;
}

}  // namespace

const char* findDirective(const char* text, const char* word) {
    if (!text) return nullptr;
    for (const char* p = findChar(text, '#'); p; p = findChar(p + 1, '#')) {
        if (startsWithNoCase(p, word)) return p;
    }
    return nullptr;
}

int CollectDefines(ScriptTables& tables, char* text) {
    if (!text) return 1;
    static const std::string message = platform::utf8ToSjis("デファイン情報の取得に失敗しました。");
    char* p = findChar(text, '#');
    while (p) {
        if (!startsWithNoCase(p, kDefineWord)) {
            p = findChar(p + 1, '#');
            continue;
        }
        char* afterWord = p + wordLength(kDefineWord);
        std::unique_ptr<char[]> copy;
        char name[kDefineNameSize];
        int nameLength = 0;
        const char* end =
            readNamedBlock(afterWord, kMaxDefineBlock, copy, name, sizeof name, &nameLength);
        if (!end) {
            showSjis(message, "Script EventInfomation Error");
            p = findChar(afterWord, '#');
            continue;
        }
        const char* value = copy.get() + nameLength;
        if (*value) ++value;  // the separator that ended the name
        if (*value && !tables.define(name, value, std::strlen(value))) return 0;
        // Blank through the closing bracket itself: blanks skipped before the contents would
        // otherwise leave the bracket behind as message text.
        char* stop = const_cast<char*>(end);
        std::memset(p, ' ', static_cast<size_t>(stop - p));
        p = findChar(stop, '#');
    }
    return 1;
}

int SubstituteDefines(ScriptTables& tables, TextBuffer& text, LineOfByte* lines) {
    text.resize(std::strlen(text.c_str()));
    if (lines) lines->resize(text.size());
    std::string work = text;
    std::string out;
    LineOfByte outLines;
    for (uint32_t i = tables.defines.count(); i-- > 0;) {
        const DefineEntry* entry = tables.defines.at(i);
        const std::string_view name(entry->name);
        const std::string& value = entry->value;
        if (name.empty()) continue;
        size_t pos = work.find(name);
        if (pos == std::string::npos) continue;
        out.clear();
        outLines.clear();
        size_t from = 0;
        while (pos != std::string::npos) {
            out.append(work, from, pos - from);
            out += value;
            // A shorter value is padded with carriage returns, removed only after every
            // definition ran, so that no later name can match across the replaced one.
            if (value.size() < name.size()) out.append(name.size() - value.size(), '\r');
            if (lines) {
                // The value stands where the name was written.
                outLines.insert(outLines.end(), lines->begin() + from, lines->begin() + pos);
                outLines.insert(outLines.end(), std::max(value.size(), name.size()), (*lines)[pos]);
            }
            from = pos + name.size();
            if (out.size() + (work.size() - from) > tables.substitutionLimit) {
                reportOutOfMemory();
                return 0;
            }
            pos = work.find(name, from);
        }
        out.append(work, from, std::string::npos);
        work.swap(out);
        if (lines) {
            outLines.insert(outLines.end(), lines->begin() + from, lines->end());
            lines->swap(outLines);
        }
    }
    if (lines) {
        // The carriage returns go from both.
        size_t kept = 0;
        for (size_t i = 0; i < work.size(); ++i) {
            if (work[i] == '\r') continue;
            work[kept] = work[i];
            (*lines)[kept] = (*lines)[i];
            ++kept;
        }
        work.resize(kept);
        lines->resize(kept);
    } else {
        work.resize(removeCarriageReturns(work.data()));
    }
    text.swap(work);
    return 1;
}

int CollectMacros(ScriptTables& tables, char* text) {
    if (!text) return 1;
    static const std::string noName = platform::utf8ToSjis("Macroに引数[マクロ名]がありません。");
    static const std::string noEnd = platform::utf8ToSjis("EndMacroの表現がありません。");
    char* p = const_cast<char*>(findDirective(text, kMacroWord));
    while (p) {
        std::unique_ptr<char[]> copy;
        char name[kMacroNameSize];
        int nameLength = 0;
        const char* end = readNamedBlock(p + wordLength(kMacroWord), kMaxNameBlock, copy, name,
                                         sizeof name, &nameLength);
        if (!end) {
            showSjis(noName, "Macro Error");
            return 0;
        }
        char* close = const_cast<char*>(findDirective(end, kEndMacroWord));
        if (!close) {
            showSjis(noEnd, "Macro Error");
            return 0;
        }
        std::string body(end, static_cast<size_t>(close - end));
        char* after = close + wordLength(kEndMacroWord);
        std::memset(p, '\n', static_cast<size_t>(after - p));
        if (!RegisterMacro(tables, name, body.data(), body.size())) return 0;
        p = const_cast<char*>(findDirective(after, kMacroWord));
    }
    return 1;
}

int RegisterMacro(ScriptTables& tables, const char* name, const char* body, size_t length) {
    char key[kMacroNameSize];
    if (!name || copyFieldText(key, sizeof key, name) == 0) return 0;
    // The body is substituted before a macro of that name is touched: a substitution that fails
    // leaves the macro as it was, never without its body and scenes.
    TextBuffer text(body ? body : "", body ? length : 0);
    if (!SubstituteDefines(tables, text)) return 0;
    MacroRecord* record = tables.findMacro(key);
    std::unique_ptr<MacroRecord> fresh;
    if (!record) {
        fresh = std::make_unique<MacroRecord>();
        fresh->sceneInfo = std::make_unique<ScriptInfo>();
        record = fresh.get();
    }
    record->body = std::move(text);
    if (!BuildSceneList(*record->sceneInfo, record->body.c_str())) return 0;
    if (fresh && !tables.addMacro(key, std::move(fresh))) return 0;
    return 1;
}

int BuildSceneList(ScriptInfo& info, const char* text) {
    info.scenes.clear();
    info.scenes.emplace_back();  // scene 0: the start of the text
    if (!text) return 1;
    const char* p = findDirective(text, kSceneWord);
    while (p) {
        const char* after = p + wordLength(kSceneWord);
        std::unique_ptr<char[]> copy;
        SceneRecord record;
        int nameLength = 0;
        const char* end = readNamedBlock(after, kMaxNameBlock, copy, record.name,
                                         sizeof record.name, &nameLength);
        if (end) {
            record.offset = static_cast<uint32_t>(end - text);
            info.scenes.push_back(record);
        }
        p = findDirective(after, kSceneWord);
    }
    return 1;
}

const char* FindStart(const char* text) {
    return findDirective(text, kStartWord);
}

char* FindStart(char* text) {
    return const_cast<char*>(FindStart(static_cast<const char*>(text)));
}

const SceneRecord* FindScene(const ScriptInfo& info, const char* name) {
    if (info.scenes.empty()) return nullptr;
    if (!name || !*name) return &info.scenes[0];
    for (size_t i = info.scenes.size(); i-- > 0;) {
        if (std::strcmp(info.scenes[i].name, name) == 0) return &info.scenes[i];
    }
    return nullptr;
}

SceneRecord* FindScene(ScriptInfo& info, const char* name) {
    return const_cast<SceneRecord*>(FindScene(static_cast<const ScriptInfo&>(info), name));
}

std::string ParameterName(int n) {
    // "引数" and the full-width digits "０".."９" in Shift-JIS.
    std::string out = "\x88\xF8\x90\x94";
    const std::string digits = std::to_string(n < 0 ? 0 : n);
    for (char d : digits) {
        out += '\x82';
        out += static_cast<char>(0x4F + (d - '0'));
    }
    return out;
}

}  // namespace tov
