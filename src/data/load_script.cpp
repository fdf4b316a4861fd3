// The loaders of scripts: the body text with the define passes run on it.
#include <cstring>

#include "base/message.h"
#include "config/preprocess.h"
#include "config/text_scan.h"
#include "data/loaders.h"
#include "platform/platform.h"

namespace tov {

LoadStatus loadArchivedScript(ArchivedLoad& load) {
    FileEntry& entry = load.entry;
    const uint64_t offset = entry.offset;
    uint8_t block[kScriptHeaderSize];
    if (!load.file->seek(offset) || load.file->read(block, sizeof block) != sizeof block) {
        return loadFailure(LoadError::CannotRead, EntryError::ReadFailed);
    }
    if (!Unscramble(entry.owner->key, block, sizeof block)) return loadFailure(LoadError::NoMemory);
    const ScriptHeader header = readScriptHeader(block);
    const uint64_t prefixAt = offset + kScriptHeaderSize;
    const uint64_t bodyAt = prefixAt + header.prefixPacked;
    // The body's lines count on from the prefix as the author wrote it (the kept prefix has
    // lost its comments, and their line breaks with them).
    uint32_t firstLine = 1;
    if (header.prefixSize > 0 &&
        CheckDataPart(entry, prefixAt, header.prefixPacked, header.prefixSize, load.dataEnd) ==
            EntryError::None) {
        std::string prefix;
        if (readTextPart(*load.file, entry, prefixAt, header.prefixPacked, header.prefixSize,
                         prefix) == EntryError::None)
            for (const char c : prefix) firstLine += c == '\n';
    }
    EntryError error = CheckDataPart(entry, bodyAt, entry.packedSize, entry.size, load.dataEnd);
    if (error == EntryError::None) {
        error =
            readTextPart(*load.file, entry, bodyAt, entry.packedSize, entry.size, load.out.text);
    }
    if (error != EntryError::None) return entryFailure(error);
    // The passes need no archive.
    load.closeArchive();
    LineOfByte lines = linesOfSource(load.out.text, firstLine);
    stripText(load.out.text, nullptr, &lines);
    if (entry.script && !entry.script->prefix.empty()) {
        std::string prefix = entry.script->prefix;
        definePasses(load.tables, prefix);
        CollectMacros(load.tables, prefix.data());
    }
    definePasses(load.tables, load.out.text, &lines);
    load.out.lines = SourceLines::from(lines);
    return {};
}

LoadStatus loadLooseScript(LooseLoad& load) {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
    if (!readFileAlloc(load.name, bytes, &length)) return loadFailure(LoadError::NotFound);
    load.packedSize = load.size = length;
    TextBuffer& text = load.out.text;
    text.assign(reinterpret_cast<const char*>(bytes.get()), length);
    bytes.reset();
    // The text is shown for the script that has an unclosed quote, not for every script loaded
    // after it.
    bool unclosedQuote = false;
    LineOfByte lines = linesOfSource(text);
    stripText(text, &unclosedQuote, &lines);
    definePasses(load.tables, text, &lines);
    load.out.lines = SourceLines::from(lines);
    if (unclosedQuote) showMessage(text.c_str(), load.name, 0);
    const char* start = FindStart(text.c_str());
    if (start == nullptr) return loadFailure(LoadError::NoStart);
    load.offset = static_cast<uint32_t>(start - text.c_str());
    load.script = (load.found && load.found->script) ? std::move(load.found->script)
                                                     : std::make_unique<ScriptInfo>();
    load.script->prefix.assign(text.c_str(), load.offset);
    CollectMacros(load.tables, text.data());
    BuildSceneList(*load.script, text.c_str());
    return {};
}

}  // namespace tov
