// Helpers shared by the POSIX pieces of the platform layer; not part of the public interface.
#pragma once

#include <string>
#include <string_view>

namespace tov::platform::detail {

// Forgets the cached listing of the directory that holds hostPath (after this layer created,
// replaced or removed an entry there), so that name resolution sees the change at once.
void invalidateListingOf(const std::string& hostPath);

// The directory part of a host path ("." when there is none).
std::string parentOf(const std::string& hostPath);

// True when byte is a lead byte of a code page 932 double-byte character.
inline bool isSjisLead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
// True when byte may follow a lead byte.
inline bool isSjisTrail(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// Equality of two code page 932 texts without regard to ASCII case. Second bytes of
// double-byte characters compare exactly: folding them would merge distinct characters.
inline bool sjisEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (isSjisLead(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Creates hostPath and its missing parents with the given mode; true when it is a directory
// afterwards.
bool makeDirectories(const std::string& hostPath, unsigned mode);

}  // namespace tov::platform::detail
