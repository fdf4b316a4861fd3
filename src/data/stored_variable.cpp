// Variables as the engine's files store them.
#include "data/stored_variable.h"

#include <cstring>

#include "base/byte_order.h"

namespace tov {

namespace {
// Converts a variable to and from a 72-byte head, which is the name field and two u32 words, with
// text bytes after it only for type 16. The reader moves the caller's position past each record it
// accepts, so records can be read back to back.
constexpr size_t kNameSize = 64;
}

void AppendStoredVariable(const StoredVariable& v, std::vector<uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + kNameSize + 8, 0);
    // Copies at most 63 bytes into the zeroed field, so a longer name is cut but keeps the
    // terminating zero that ReadStoredVariable insists on.
    std::memcpy(out.data() + at, v.name.data(), std::min(v.name.size(), kNameSize - 1));
    putU32(out.data() + at + kNameSize, v.type);
    if (v.type == kStoredText) {
        putU32(out.data() + at + kNameSize + 4, static_cast<uint32_t>(v.text.size()));
        out.insert(out.end(), v.text.begin(), v.text.end());
    } else {
        putU32(out.data() + at + kNameSize + 4, v.word);
    }
}

bool ReadStoredVariable(const uint8_t* bytes, size_t length, size_t* at, StoredVariable* out) {
    size_t p = *at;
    if (p > length || length - p < kNameSize + 8) return false;
    const auto* name = reinterpret_cast<const char*>(bytes + p);
    const void* end = std::memchr(name, 0, kNameSize);
    if (!end) return false;
    out->name.assign(name, static_cast<const char*>(end) - name);
    out->type = getU32(bytes + p + kNameSize);
    const uint32_t word = getU32(bytes + p + kNameSize + 4);
    p += kNameSize + 8;
    out->text.clear();
    out->word = 0;
    if (out->type == kStoredText) {
        // Leaves before *at is stored, though *out already holds the new name and type.
        if (word > length - p) return false;
        out->text.assign(reinterpret_cast<const char*>(bytes + p), word);
        p += word;
    } else {
        out->word = word;
    }
    *at = p;
    return true;
}

}  // namespace tov
