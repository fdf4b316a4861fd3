// The authors' lint: every script read as the engine would read it, checked without running.
#include "script/game_check.h"
#include "base/name_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "base/buffer_pool.h"
#include "base/directories.h"
#include "base/host.h"
#include "base/sjis.h"
#include "config/compiled_config.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/preprocess.h"
#include "config/script_tables.h"
#include "config/text_scan.h"
#include "data/archive.h"
#include "data/archive_tool.h"
#include "data/data_index.h"
#include "platform/platform.h"
#include "script/command_reference.h"
#include "script/command_table.h"
#include "script/script_scan.h"

namespace tov {

namespace {

// Script text, file names and entry names are Shift-JIS here, while findings are UTF-8, so names
// pass through this on their way into a message.
std::string utf8(std::string_view sjis) {
    return platform::sjisToUtf8(sjis);
}

// A script as its author wrote it.
struct SourceText {
    std::string shown;  // the name in findings
    std::string bytes;  // Shift-JIS, as stored
};

// Line starts of a text, for offsets to 1-based lines.
struct Lines {
    std::vector<size_t> starts{0};
    explicit Lines(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts.push_back(i + 1);
    }
    int at(size_t offset) const {
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                starts.begin());
    }
};

// The range of second bytes in Shift-JIS. It begins at 0x40, so '#', '"', '/', '*' and the line
// feed are never the second half of a character, and the plain byte searches for them in these
// checks cannot hit one.
bool isTrailByte(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The text with its comments blanked as the engine removes them (line comments first, then
// block comments; neither looks at quotes), line feeds kept so that lines stay where they were.
std::string blankComments(std::string text) {
    // Overwriting instead of erasing keeps the length, so an offset in the blanked text is the
    // same offset in the source.
    auto blank = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (text[i] != '\n') text[i] = ' ';
    };
    for (size_t from = 0;;) {
        const size_t start = text.find("//", from);
        if (start == std::string::npos) break;
        const size_t lineFeed = text.find('\n', start);
        if (lineFeed == std::string::npos) break;  // the engine keeps a comment without a line end
        blank(start, lineFeed);
        from = lineFeed + 1;
    }
    for (size_t from = 0;;) {
        const size_t start = text.find("/*", from);
        if (start == std::string::npos) break;
        const size_t close = text.find("*/", start + 2);
        // An unclosed block comment stays in the text and is checked like the rest.
        if (close == std::string::npos) break;
        blank(start, close + 2);
        from = close + 2;
    }
    return text;
}

std::string trimmed(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && isScriptBlank(s[a])) ++a;
    while (b > a && isScriptBlank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

std::string unquoted(const std::string& s) {
    // The length test is needed because a lone quote is both the first and the last character; it
    // is returned unchanged.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// A plain name (a file or scene name as an author writes it), not an expression.
bool isPlainName(const std::string& s) {
    // An empty argument is no name, so checkTarget and checkResource pass over it without a
    // finding.
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        // A double-byte character is accepted whole. Its second byte may equal an ASCII sign that
        // the test below would refuse.
        if (isLeadByte(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '\\' || c == '/'))
            return false;
    }
    return true;
}

// State of one run. The steps depend on each other: readConfiguration fills config and tables, the
// data index is built from them, collectScripts needs the index, and collectTables has to see
// every script before checkScript judges the first one, since macros, defines and variables are
// shared among scripts.
struct Checker {
    GameCheck result;
    Configuration config;
    ScriptTables tables;
    DataIndex index;
    CommandTable commands;
    std::string dataDirectory;
    std::vector<SourceText> scripts;
    std::set<std::string> variables;  // names some script assigns
    std::string configShown;          // the text configuration read, for findings about it
    int startScriptLine = 1;

    void add(const std::string& file, int line, const std::string& message) {
        result.findings.push_back({file, line, message});
    }

    // A data file the engine would find: in an archive, or loose where its kind is looked for.
    bool dataFileExists(const std::string& name, uint32_t mask) {
        // A name of kFileNameSize bytes or more counts as missing without asking the index or the
        // disk.
        if (name.size() >= kFileNameSize) return false;
        if (index.FindFileEntry(name.c_str(), mask)) return true;
        // The kind derived from the name picks the directory for a loose file: SCRIPT for scripts,
        // SOUND for waves and the configured data directory for the rest.
        const uint32_t loadType = LoadTypeOfKind(KindOfName(name.c_str()));
        const std::string dir = loadType == load::Script ? "SCRIPT"
                                : loadType == load::Wave ? "SOUND"
                                                         : dataDirectory;
        return platform::resolveGamePath(host().baseDirectory, dir, name).error ==
               platform::PathError::None;
    }

    // The choice of directory must match the one in dataFileExists, or the message would name a
    // place that was not searched.
    std::string whereLooked(const std::string& name) const {
        const uint32_t loadType = LoadTypeOfKind(KindOfName(name.c_str()));
        const std::string dir = loadType == load::Script ? "SCRIPT"
                                : loadType == load::Wave ? "SOUND"
                                                         : dataDirectory;
        return dir.empty() ? "the game directory" : utf8(dir);
    }

    // Prefers the text configuration, first in Config and then in the base directory, and falls
    // back to the compiled one when there is no text file. Returns false if nothing could be read,
    // and checkGame then skips the script checks.
    bool readConfiguration() {
        config.setDefaults(640, 480);
        restoreBaseDirectory();
        std::string shown = "tovcfg.txt";
        bool read = false;
        const std::string textPath = textConfigPath();
        if (!textPath.empty()) {
            // The selected subdirectory stays in force until restoreBaseDirectory, which is why it
            // is restored before the second attempt reads from the base directory.
            if (selectSubdirectory("Config", 0)) {
                read = readConfigFile(config, tables, "tovcfg.txt") != 0;
                if (read) shown = "Config/tovcfg.txt";
                restoreBaseDirectory();
            }
            if (!read) read = readConfigFile(config, tables, "tovcfg.txt") != 0;
            if (!read) {
                add(shown, 0, "the configuration cannot be read");
                return false;
            }
            // The file is read a second time as raw bytes, because the parsed configuration no
            // longer tells on which line something stood.
            if (std::optional<std::vector<uint8_t>> bytes = platform::readFile(textPath)) {
                const std::string text(bytes->begin(), bytes->end());
                checkBytes(shown, text);
                // This is reported but does not stop the run; the function still returns true.
                if (config.configText.empty())
                    add(shown, 1, "no #Config section: this is not a configuration file");
                const size_t at = text.find("STARTSCRIPT");
                startScriptLine = at == std::string::npos ? 1 : Lines(text).at(at);
                // Set for a text configuration alone. It stays empty for a compiled one, and
                // checkStartScript takes that as the sign to report nothing.
                configShown = shown;
            }
        } else if (!loadCompiledConfig(config, tables)) {
            add("tovcfg.txt", 0, "no configuration: neither tovcfg.txt nor tovcfg.ecf");
            return false;
        }
        restoreBaseDirectory();
        return true;
    }

    // Once the data index is built: the start script must be found through it.
    void checkStartScript() {
        const std::string start = config.startScript.data();
        if (configShown.empty()) return;
        if (start.empty()) {
            add(configShown, startScriptLine, "no STARTSCRIPT: the game has no start script");
        } else if (!dataFileExists(start, kind::ScriptMask)) {
            add(configShown, startScriptLine,
                "start script \"" + utf8(start) + "\" not found (not in SCRIPT nor in an archive)");
        }
    }

    // Gathers the scripts from two places: the files in SCRIPT, then the script entries of the
    // archives in the index. What cannot be read becomes a finding and the rest is still
    // collected.
    void collectScripts() {
        const std::string& base = host().baseDirectory;
        const platform::Resolved scriptDir = platform::resolveGamePath(base, "", "SCRIPT");
        if (scriptDir.error == platform::PathError::None) {
            for (const platform::DirEntry& e : platform::listDirectory(scriptDir.path)) {
                if (e.directory || KindOfName(e.name.c_str()) != kind::Script) continue;
                if (std::optional<std::vector<uint8_t>> bytes =
                        platform::readFile(scriptDir.path + "/" + e.name))
                    scripts.push_back(
                        {"SCRIPT/" + e.name, std::string(bytes->begin(), bytes->end())});
                else
                    add("SCRIPT/" + e.name, 0, "cannot be read");
            }
        }
        for (const std::unique_ptr<ArchiveRecord>& r : index.records) {
            // Records flagged as loose are not opened as archives; loose scripts were already
            // taken from SCRIPT above.
            if (r->flags & kind::Loose) continue;
            const std::string dir = r->directory;
            const platform::Resolved where = platform::resolveGamePath(base, dir, r->fileName);
            const std::string shown = (dir.empty() ? "" : utf8(dir) + "/") + utf8(r->fileName);
            // A path that cannot be resolved and a file that cannot be opened both leave a null
            // pointer, which becomes CannotOpen below, so one branch reports all archive failures.
            std::unique_ptr<platform::File> file =
                where.error == platform::PathError::None
                    ? platform::File::open(where.path, platform::File::Mode::Read)
                    : nullptr;
            ArchiveDirectory directory;
            const ArchiveError error =
                file ? ReadArchiveDirectory(*file, directory) : ArchiveError::CannotOpen;
            if (error != ArchiveError::None) {
                add(shown, 0, std::string("archive damaged: ") + archiveErrorText(error));
                continue;
            }
            for (const FileEntry& e : directory.entries) {
                if (e.loadType != load::Script) continue;
                DecodedEntry decoded;
                // A damaged entry is reported and skipped by itself; the other entries of the
                // archive are still decoded.
                const EntryError entryError = DecodeArchiveEntry(*file, directory, e, decoded);
                // Findings inside an archive are shown as archive, colon, entry name, which keeps
                // them apart from the files in SCRIPT.
                const std::string name = shown + ":" + utf8(e.name);
                if (entryError != EntryError::None) {
                    add(shown, 0,
                        "entry \"" + utf8(e.name) + "\" damaged: " + entryErrorText(entryError));
                    continue;
                }
                scripts.push_back({name, std::string(decoded.bytes.begin(), decoded.bytes.end())});
            }
        }
    }

    // Defines and macros of every script, as loading them would register them.
    void collectTables(const SourceText& s) {
        // Works on a copy because stripping comments and substituting defines change the text and
        // its offsets; checkScript needs the original bytes for its line numbers.
        std::string text = s.bytes;
        text.resize(stripComments(text.data()));
        // Macros and variables are collected after the substitution, so names that come from a
        // define are seen in their final form. If either step fails, nothing more is taken from
        // this script.
        if (!CollectDefines(tables, text.data()) || !SubstituteDefines(tables, text)) return;
        CollectMacros(tables, text.data());
        collectVariables(text);
    }

    // The names the scripts assign, so that a jump to a variable's value is not taken for a
    // jump to a missing scene.
    void collectVariables(const std::string& text) {
        static constexpr const char* kAssigning[] = {"SetNumber", "SetSysNumber", "SetMacroNumber",
                                                     "Number"};
        static constexpr const char* kFirstIsVariable[] = {
            "SetSymbol", "SetOnListStr", "SetOnCalListNumber", "RandomNumber", "GetStrLen"};
        // Looks at every '#' and keeps the commands that assign. For those in kAssigning each
        // argument may begin with a variable name; for those in kFirstIsVariable the first
        // argument alone does.
        for (size_t at = 0; (at = text.find('#', at)) != std::string::npos; ++at) {
            size_t consumed = 0;
            const CommandEntry* command = commands.FindCommandPrefix(text.c_str() + at, &consumed);
            if (!command) continue;
            bool assigning = false, first = false;
            for (const char* n : kAssigning)
                assigning = assigning || equalsNoCase(command->name, n);
            for (const char* n : kFirstIsVariable) first = first || equalsNoCase(command->name, n);
            if (!assigning && !first) continue;
            BracketedBlock block;
            if (FindBracketedBlock(text, at + consumed, true, false, &block) !=
                BracketResult::Found)
                continue;
            const std::string_view content(text.data() + block.contentStart, block.contentLength);
            for (size_t p = 0; p <= content.size();) {
                const size_t end = ArgumentEnd(content, p);
                std::string arg = trimmed(content.substr(p, end - p));
                size_t nameEnd = 0;
                // Takes the leading name of the argument: "score=score+1" gives "score". Bytes
                // from 0x80 up count as part of it so that Japanese names are kept whole.
                while (nameEnd < arg.size() &&
                       (std::isalnum(static_cast<unsigned char>(arg[nameEnd])) ||
                        arg[nameEnd] == '_' || static_cast<uint8_t>(arg[nameEnd]) >= 0x80))
                    ++nameEnd;
                if (nameEnd > 0) variables.insert(arg.substr(0, nameEnd));
                // The remaining arguments of these commands are not variables to assign, so they
                // must not enter the set.
                if (first) break;
                // Steps over the separator. At the last argument end equals the size, so p passes
                // it and the loop ends.
                p = end + 1;
            }
        }
    }

    // Reports bytes that cannot be Shift-JIS, at most once per line, so that a file saved in
    // another encoding does not give a finding for every character.
    void checkBytes(const std::string& shown, std::string_view text) {
        int reportedLine = 0;
        const Lines lines(text);
        for (size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            bool bad = false;
            // A lead byte needs a valid second byte. If that is missing, the second byte is not
            // skipped and is examined by itself in the next round, so a line feed there is still
            // seen as one.
            if (isLeadByte(b)) {
                if (i + 1 < text.size() && isTrailByte(static_cast<uint8_t>(text[i + 1])))
                    ++i;
                else
                    bad = true;
            } else if (b == 0x80 || b == 0xA0 || b >= 0xFD || b == 0) {
                bad = true;
            }
            // Offsets rise, and so do line numbers; comparing with the last reported line is
            // enough to drop repeats.
            if (bad && lines.at(i) != reportedLine) {
                reportedLine = lines.at(i);
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", b);
                add(shown, reportedLine, std::string("byte ") + hex + " is not Shift-JIS");
            }
        }
    }

    void checkQuotes(const SourceText& s, const std::string& text, const Lines& lines) {
        for (size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            if (isLeadByte(b)) {
                // The second byte is stepped over so that it is not examined as a character of its
                // own.
                ++i;
                continue;
            }
            if (text[i] != '"') continue;
            const size_t close = FindClosingQuote(text, i);
            if (close == std::string::npos) {
                add(s.shown, lines.at(i), "unclosed quote");
                return;  // the engine stops reading quotes there too
            }
            // Continues behind the closing quote, which would otherwise be taken for the opening
            // of the next string.
            i = close;
        }
    }

    // Collects the scene names of one script. It runs before the commands are checked, so a jump
    // to a scene further down the text is recognised.
    std::set<std::string> sceneNames(const std::string& text) {
        std::set<std::string> scenes;
        for (size_t at = 0; (at = text.find('#', at)) != std::string::npos; ++at) {
            // The word is 9 characters long, so at + 10 below is the position right after
            // "#SceneName".
            if (!equalsNoCase(std::string_view(text).substr(at + 1, 9), "SceneName")) continue;
            BracketedBlock block;
            if (FindBracketedBlock(text, at + 10, true, false, &block) != BracketResult::Found)
                continue;
            const std::string_view content(text.data() + block.contentStart, block.contentLength);
            // The first argument is the name; quotes around it are removed as checkTarget does for
            // its targets, so that both forms compare equal.
            scenes.insert(unquoted(trimmed(content.substr(0, ArgumentEnd(content, 0)))));
        }
        return scenes;
    }

    void checkTarget(const SourceText& s, int line, const std::string& raw,
                     const std::set<std::string>& scenes, bool nullAllowed) {
        const std::string target = unquoted(raw);
        // nullAllowed lets the word NULL pass, which CmdJump treats as no jump.
        if (!isPlainName(target)) return;  // an expression or a variable: known only when run
        if (nullAllowed && equalsNoCase(target, "NULL")) return;
        // Mirrors the lookup of a jump: a scene of this script first, then a script file. A name
        // that some script assigns is accepted as well, since its value is not known until the
        // game runs.
        if (scenes.count(target) || variables.count(target)) return;
        if (dataFileExists(target, kind::ScriptMask)) return;
        add(s.shown, line,
            "scene \"" + utf8(target) +
                "\" not found (no scene of that name in this script and "
                "no script file of that name)");
    }

    void checkResource(const SourceText& s, int line, const std::string& raw) {
        const std::string name = unquoted(raw);
        if (!isPlainName(name)) return;
        // The name decides whether the argument is looked for as a picture or as a sound.
        // Arguments of other kinds, such as numbers and words, return without a finding.
        const uint32_t k = KindOfName(name.c_str());
        const char* what = nullptr;
        uint32_t mask = 0;
        if (k & kind::PictureMask) {
            what = "picture";
            mask = kind::PictureMask;
        } else if (k & kind::SoundMask) {
            what = "sound";
            mask = kind::SoundMask;
        } else {
            return;
        }
        // Only a name that ends with its extension is a file name.
        const size_t dot = name.rfind('.');
        // The part from the last dot must give the same kind as the whole name; this drops words
        // in which an extension appears in the middle.
        if (dot == std::string::npos || KindOfName(name.c_str() + dot) != k) return;
        if (dataFileExists(name, mask)) return;
        add(s.shown, line,
            std::string("cannot find ") + what + " \"" + utf8(name) +
                "\" (no archive holds it and " + "it is not in " + whereLooked(name) + ")");
    }

    // Walks the text once, from one '#' to the next. Each command or macro is resolved to a name,
    // its bracket block is split into arguments, and checkCommand judges the built-in commands;
    // after that the walk resumes behind the block.
    void checkScript(const SourceText& s) {
        ++result.scriptsChecked;
        // Checks the bytes as stored, because blanking would hide bad bytes inside comments.
        checkBytes(s.shown, s.bytes);
        // Comments are blanked here, not stripped as in collectTables, so that the offsets still
        // lead to the author's lines.
        const std::string text = blankComments(s.bytes);
        const Lines lines(text);
        checkQuotes(s, text, lines);
        const std::set<std::string> scenes = sceneNames(text);
        for (size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            if (isLeadByte(b)) {
                ++i;
                continue;
            }
            // A '#' that is not followed by a letter is ordinary text.
            if (text[i] != '#' || i + 1 >= text.size() ||
                !std::isalpha(static_cast<unsigned char>(text[i + 1])))
                continue;
            const int line = lines.at(i);
            size_t consumed = 0;
            // Built-in commands are looked up before macros, so a macro does not hide a command
            // whose name matches.
            const CommandEntry* command = commands.FindCommandPrefix(text.c_str() + i, &consumed);
            size_t after = i + consumed;
            std::string name;
            if (command) {
                name = command->name;
            } else if (const MacroRecord* macro = tables.macros.lookup(text.c_str() + i + 1, 0)) {
                // For a macro, name stays empty. That marks it below as something without a
                // command entry to check.
                after = i + 1 + std::strlen(macro->name);
            } else {
                size_t end = i + 1;
                while (end < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                const std::string word = text.substr(i + 1, end - i - 1);
                // A word that is the name of a define is accepted without a finding.
                if (!tables.findDefine(word.c_str()))
                    add(s.shown, line,
                        "unknown command or macro \"#" + utf8(word) + "\" (it is shown as text)");
                // Set to the last byte of the word, because the loop adds one before the next
                // look.
                i = end - 1;
                continue;
            }
            // The block, where the engine would take one.
            std::vector<std::string> args;
            const size_t open = SkipScriptBlanks(text, after);
            bool hasBlock = false, blockBroken = false;
            // strchr also matches the terminating zero of its list, so a zero byte in the text has
            // to be excluded separately.
            if (open < text.size() && std::strchr("({[", text[open]) && text[open] != 0) {
                BracketedBlock block;
                switch (FindBracketedBlock(text, after, false, false, &block)) {
                    case BracketResult::Found: {
                        hasBlock = true;
                        const std::string_view content(text.data() + block.contentStart,
                                                       block.contentLength);
                        // An empty block yields no arguments instead of one empty argument. With
                        // content of size 3 holding two one-byte arguments, the ends are 1 and 3
                        // and p goes 0, 2, 4, which gives two entries. A separator at the very end
                        // adds an empty last argument, because p may equal the size.
                        for (size_t p = 0; !content.empty() && p <= content.size();) {
                            const size_t end = ArgumentEnd(content, p);
                            args.push_back(trimmed(content.substr(p, end - p)));
                            p = end + 1;
                        }
                        after = block.afterClose;
                        break;
                    }
                    case BracketResult::Unclosed:
                        add(s.shown, lines.at(open), "bracket never closed");
                        // after is left at the end of the name, so the commands inside the broken
                        // bracket are still visited, while the count of arguments, which would be
                        // meaningless, is not checked.
                        blockBroken = true;
                        break;
                    case BracketResult::TooDeep:
                        add(s.shown, lines.at(open), "brackets nested too deep");
                        blockBroken = true;
                        break;
                    default:
                        break;
                }
            }
            // The blocks of these three hold names and definitions, already handled by
            // collectTables and sceneNames, so they are passed over without argument checks.
            if (equalsNoCase(name, "Define") || equalsNoCase(name, "Macro") ||
                equalsNoCase(name, "SceneName")) {
                i = after - 1;
                continue;
            }
            // name is non-empty exactly when command was found, which makes the dereference below
            // valid for macros too, as they never reach it.
            if (!name.empty() && !blockBroken)
                checkCommand(s, line, *command, hasBlock, args, scenes);
            // Resumes behind the block, so a '#' within the arguments is not taken for a new
            // command. The comparison keeps the walk from going backwards.
            i = after > i ? after - 1 : i;
        }
    }

    // Compares the argument count with the command reference, then looks at what the arguments
    // name: jump targets for the jump commands, picture and sound files for the rest.
    void checkCommand(const SourceText& s, int line, const CommandEntry& command, bool hasBlock,
                      const std::vector<std::string>& args, const std::set<std::string>& scenes) {
        const std::string name = command.name;
        if (const CommandReference* ref = findCommandReference(name)) {
            const int n = static_cast<int>(args.size());
            // The four findings exclude each other, so a call gets at most one about its count. A
            // missing block is reported for commands flagged kCmdNeedsArgs; without that flag it
            // passes.
            if (!hasBlock && (command.flags & kCmdNeedsArgs)) {
                add(s.shown, line, "#" + name + " needs its arguments (" + ref->arguments + ")");
            } else if (hasBlock && ref->maxArguments == 0) {
                add(s.shown, line,
                    "#" + name +
                        " takes no arguments: the bracket after it is read "
                        "as its block and not shown");
            } else if (hasBlock && n < ref->minArguments) {
                add(s.shown, line,
                    "#" + name + " takes at least " + std::to_string(ref->minArguments) +
                        " arguments (" + ref->arguments + "), " + std::to_string(n) + " given");
            } else if (hasBlock && ref->maxArguments != kAnyArgumentCount &&
                       n > ref->maxArguments) {
                add(s.shown, line,
                    "#" + name + " takes at most " + std::to_string(ref->maxArguments) +
                        " arguments (" + ref->arguments + "), " + std::to_string(n) + " given");
            }
        }
        // Guarantees that args[0] exists for the jump commands below.
        if (args.empty()) return;
        if (equalsNoCase(name, "Jump")) {
            checkTarget(s, line, args[0], scenes, true);
        } else if (equalsNoCase(name, "IfJump")) {
            checkTarget(s, line, args[0], scenes, false);
        } else if (equalsNoCase(name, "RandomJump")) {
            // Starts at 1 because the first argument is the history variable, and stops after 32
            // targets, the number CmdRandomJump reads.
            for (size_t a = 1; a < args.size() && a <= 32; ++a)
                checkTarget(s, line, args[a], scenes, false);
        } else {
            for (const std::string& a : args) checkResource(s, line, a);
        }
    }
};

}  // namespace

// Runs the whole check on one game directory. It resets the global host state and points its base
// directory at the game, so it must not run while that state is in use elsewhere.
GameCheck checkGame(const std::string& gameDirectory) {
    resetHost();
    auto checker = std::make_unique<Checker>();
    Checker& c = *checker;
    // Returns with gameFound as it was initialised and without findings; the caller tells a
    // missing directory by that.
    if (!platform::isDirectory(gameDirectory)) return c.result;
    c.result.gameFound = true;
    host().baseDirectory = gameDirectory;
    RegisterBuiltinCommands(c.commands);
    if (c.readConfiguration()) {
        c.dataDirectory = c.config.dataDirectory.data();
        restoreBaseDirectory();
        // The index has to exist before checkStartScript and collectScripts, both of which look
        // files up in it.
        c.index.BuildDataIndex(c.tables, c.dataDirectory);
        restoreBaseDirectory();
        c.checkStartScript();
        c.collectScripts();
        // A separate pass ahead of the checks: a script may use macros or variables that a later
        // one defines.
        for (const SourceText& s : c.scripts) c.collectTables(s);
        for (const SourceText& s : c.scripts) c.checkScript(s);
    }
    filePool().releaseAll();
    // Files in the order they were checked, each in line order.
    std::map<std::string, size_t> order;
    // emplace leaves an existing key alone, so each file keeps the rank of its first finding: with
    // findings for A, B, A the ranks are A = 0 and B = 1.
    for (const CheckFinding& f : c.result.findings) order.emplace(f.file, order.size());
    std::stable_sort(c.result.findings.begin(), c.result.findings.end(),
                     [&](const CheckFinding& a, const CheckFinding& b) {
                         const size_t oa = order[a.file], ob = order[b.file];
                         return oa != ob ? oa < ob : a.line < b.line;
                     });
    // The result is a member reached through a reference, so it would be copied without the
    // explicit move.
    return std::move(c.result);
}

// Gives one line per finding, for example "tovcfg.txt:0: the configuration cannot be read"; no
// findings give an empty text.
std::string formatFindings(const GameCheck& check) {
    std::string out;
    for (const CheckFinding& f : check.findings)
        out += f.file + ":" + std::to_string(f.line) + ": " + f.message + "\n";
    return out;
}

}  // namespace tov
