// Face look-up by Windows face name through fontconfig, with the IPA stand-ins for the MS faces.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/fonts.h"
#include "platform/platform.h"

namespace tov::platform {

namespace {

// The Windows faces that Japanese games name, and the IPA faces that share their metrics.
struct FaceAlias {
    const char* windowsName;  // UTF-8
    const char* family;
};

const FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},     {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS Gothic", "IPAGothic"},     {"MS PGothic", "IPAPGothic"},
    {"MS Mincho", "IPAMincho"},     {"MS PMincho", "IPAPMincho"},
    {"MS UI Gothic", "IPAPGothic"}, {"ＭＳ ＵＩ ゴシック", "IPAPGothic"},
    {"ms gothic", "IPAGothic"},     {"Osaka", "IPAGothic"},
    {"Osaka－等幅", "IPAGothic"},   {"メイリオ", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},       {"ＭＳ明朝", "IPAMincho"},
    {"ＭＳゴシック", "IPAGothic"},  {"ＭＳＰゴシック", "IPAPGothic"},
    {"ＭＳＰ明朝", "IPAPMincho"},
};

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::mutex& fontconfigLock() {
    static std::mutex m;
    return m;
}

// Gives fontconfig's caches back at exit, so that leak checkers see only real leaks.
struct FontconfigSession {
    bool started = false;
    bool start() {
        if (!started) started = FcInit() != 0;
        return started;
    }
    ~FontconfigSession() {
        if (started) FcFini();
    }
};

FontconfigSession& fontconfig() {
    static FontconfigSession session;
    return session;
}

std::optional<FaceMatch> askFontconfig(const std::string& family, bool exact);

// Fontconfig's answers by family and exactness. They do not change while the process runs, and
// one costs far more than the text window it is asked for (scripts set fonts page after page).
// Bounded: a script naming ever new faces only clears it now and then.
using MatchCache = std::map<std::pair<std::string, bool>, std::optional<FaceMatch>>;
constexpr size_t kMaxCachedMatches = 256;

// Asks fontconfig for a family (empty: the best face for Japanese). With exact, the match must
// carry the family under that name (any of its localised names).
std::optional<FaceMatch> matchFamily(const std::string& family, bool exact) {
    std::lock_guard<std::mutex> guard(fontconfigLock());
    static MatchCache cache;
    auto key = std::make_pair(family, exact);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<FaceMatch> out = askFontconfig(family, exact);
    // A failed start is not kept: fontconfig may start on a later try.
    if (!fontconfig().started) return out;
    if (cache.size() >= kMaxCachedMatches) cache.clear();
    cache.emplace(std::move(key), out);
    return out;
}

// The look-up itself; the caller holds the lock.
std::optional<FaceMatch> askFontconfig(const std::string& family, bool exact) {
    if (!fontconfig().start()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return std::nullopt;
    std::optional<FaceMatch> out;
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
        bool familyOk = !exact;
        std::string firstFamily;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            std::string_view n(reinterpret_cast<const char*>(name));
            if (i == 0) firstFamily = std::string(n);
            if (equalNoCase(n, family)) familyOk = true;
        }
        if (familyOk) {
            FaceMatch m;
            m.file = reinterpret_cast<const char*>(file);
            int index = 0;
            if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) m.index = index;
            m.family = firstFamily;
            out = std::move(m);
        }
    }
    FcPatternDestroy(found);
    return out;
}

}  // namespace

std::optional<FaceMatch> findFace(std::string_view sjisFaceName) {
    if (sjisFaceName.empty()) return matchFamily(std::string(), false);
    const std::string utf8 = sjisToUtf8(sjisFaceName);
    for (const FaceAlias& alias : kAliases) {
        if (equalNoCase(utf8, alias.windowsName)) return matchFamily(alias.family, true);
    }
    return matchFamily(utf8, true);
}

}  // namespace tov::platform
