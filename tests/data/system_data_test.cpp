// Tests of the system data file's form: tag, key, padding, the stored index and variables, and
// damaged files.
#include "data/system_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/host.h"
#include "config/script_tables.h"
#include "data/data_index.h"
#include "support/data_archive.h"

namespace tov {
namespace {

// One variable of each stored kind: a whole number, a float and a text.
std::vector<StoredVariable> someVariables() {
    std::vector<StoredVariable> v(3);
    v[0].name = "FontFlag";
    v[0].type = 2;
    v[0].word = 0x21;
    v[1].name = "MUSICVOLUME";
    v[1].type = 4;
    const float half = 0.5f;
    // The word holds the float's bits, 0x3F000000 for 0.5f, and not a converted number.
    std::memcpy(&v[1].word, &half, 4);
    v[2].name = "\x8e\xe5\x90\x6c\x8c\xf6";  // a Shift-JIS name
    v[2].type = kStoredText;
    // The length of 20 counts the zero in the middle; without it the string would end after 12
    // letters.
    v[2].text = std::string("text with a \0 inside", 20);
    return v;
}

// Order matters, and floats are compared by their bits through the word.
bool sameVariables(const std::vector<StoredVariable>& a, const std::vector<StoredVariable>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].word != b[i].word ||
            a[i].text != b[i].text)
            return false;
    }
    return true;
}

class SystemDataTest : public ::testing::Test {
  protected:
    // The order counts: the base directory must be set and the archive written before the index is
    // built from them, and the scene can be marked only once the index has its entry. The 77 is
    // the value the tests look for after a round trip.
    void SetUp() override {
        resetHost();
        host().baseDirectory = game.path;
        test::TestArchive a;
        a.addScript("s.txt", "", "#Start\n#SceneName(one)a#SceneName(two)b");
        a.addBitmap("p.bmp", 24, 1, 1, {}, {1, 2, 3, 0}, false);
        game.write("a.tov", a.bytes());
        index.BuildDataIndex(tables, "Data");
        index.FindFileEntry("s.txt", 1)->script->scenes[1].furthest = 77;
    }

    test::TempGameDir game;
    ScriptTables tables;
    DataIndex index;
    // The fixed seed makes runs repeatable. The generator still moves on between two writes in one
    // test, so their keys differ.
    std::mt19937 random{5};
};

TEST_F(SystemDataTest, ReadsBackWhatWasWrittenWhateverTheKey) {
    const std::vector<StoredVariable> variables = someVariables();
    const std::vector<uint8_t> first = EncodeSystemData(index, variables, random);
    const std::vector<uint8_t> second = EncodeSystemData(index, variables, random);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second) << "every write makes a new key";
    // Building the string from a bare pointer stops at the first zero, so this also checks that
    // the tag is ended by one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data())), kSystemDataTag);
    // The payload after the 56-byte header is padded so that the scrambler's byte stride is
    // reversible.
    EXPECT_NE((first.size() - 56) % 107, 0u);
    for (const std::vector<uint8_t>* file : {&first, &second}) {
        // Starts empty, so whatever is found in it afterwards came from the file.
        DataIndex restored;
        std::vector<StoredVariable> read;
        ASSERT_TRUE(DecodeSystemData(*file, restored, &read).ok());
        EXPECT_TRUE(sameVariables(read, variables));
        const FileEntry* s = restored.FindFileEntry("s.txt", 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->script->scenes[1].furthest, 77u) << "read positions last";
        EXPECT_NE(restored.FindFileEntry("p.bmp", 0xFF0), nullptr);
    }
}

TEST_F(SystemDataTest, TagsAndDamagedFiles) {
    const std::vector<StoredVariable> variables = someVariables();
    const std::vector<uint8_t> good = EncodeSystemData(index, variables, random);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        SystemDataError error;
        size_t variablesKept;
    };
    // The whole 16 byte field is cleared first, so that no end of the longer tag remains behind a
    // shorter one. Key and payload stay as they were, which is why the older spelling still
    // decodes to all three variables.
    auto tagged = [&](const char* tag) {
        std::vector<uint8_t> b = good;
        std::memset(b.data(), 0, 16);
        std::memcpy(b.data(), tag, std::strlen(tag));
        return b;
    };
    auto cut = [&](size_t length) {
        return std::vector<uint8_t>(good.begin(), good.begin() + length);
    };
    // The 16 byte cut has a good tag but no key after it. The error in the first row is a filler,
    // as it is compared only when decoding fails.
    std::vector<Case> cases = {
        {"older tag spelling", tagged("XVTSYS_VER1.20"), true, {}, 3},
        {"version 0", tagged("TOVSYS_VER0.00"), false, SystemDataError::BadTag, 0},
        {"no digits", tagged("TOVSYS_VER"), false, SystemDataError::BadTag, 0},
        {"another file", tagged("XVTDATA 1.00"), false, SystemDataError::BadTag, 0},
        {"tag only", cut(16), false, SystemDataError::Short, 0},
        {"empty", {}, false, SystemDataError::Short, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataIndex restored;
        std::vector<StoredVariable> read;
        const Result<void, SystemDataError> r = DecodeSystemData(c.bytes, restored, &read);
        EXPECT_EQ(r.ok(), c.ok);
        if (!r.ok()) {
            EXPECT_EQ(r.error(), c.error);
        }
        EXPECT_EQ(read.size(), c.variablesKept);
    }
}

// A payload cut inside the index or inside the variables, scrambled as a writer would.
std::vector<uint8_t> truncatedFile(const DataIndex& index, const std::vector<StoredVariable>& vars,
                                   size_t keepPayload) {
    std::mt19937 random(9);
    std::vector<uint8_t> plain;
    SerialiseDataIndex(index, plain);
    // Only the low byte of the count is filled in, so this helper serves up to 255 variables.
    uint8_t count[4] = {static_cast<uint8_t>(vars.size()), 0, 0, 0};
    plain.insert(plain.end(), count, count + 4);
    for (const StoredVariable& v : vars) AppendStoredVariable(v, plain);
    // Cuts the payload before it is scrambled, so the damage shows up only after decoding. A size
    // larger than the payload would add zeros instead of cutting.
    plain.resize(keepPayload);
    // An empty index and no variables make a valid header with a key; its payload is replaced.
    std::vector<uint8_t> file = EncodeSystemData(DataIndex{}, {}, random);
    // Keeps the 16 byte tag and the 40 byte key and drops the payload written for the empty index.
    file.resize(56);
    // The key is read back from the header, so the new payload is scrambled with the one the
    // decoder will find.
    ScrambleKey key = ScrambleKey::deserialise(file.data() + 16);
    // A length the byte stride can undo.
    while (plain.size() % 107 == 0) plain.push_back(0);
    Scramble(key, plain.data(), plain.size());
    file.insert(file.end(), plain.begin(), plain.end());
    return file;
}

TEST_F(SystemDataTest, ACutInTheIndexKeepsNoVariableACutInTheVariablesKeepsThoseBefore) {
    const std::vector<StoredVariable> variables = someVariables();
    // Serialised alone to learn where the index ends and the variable count begins.
    std::vector<uint8_t> indexOnly;
    SerialiseDataIndex(index, indexOnly);
    {
        DataIndex restored;
        std::vector<StoredVariable> read;
        const auto r = DecodeSystemData(truncatedFile(index, variables, indexOnly.size() / 2),
                                        restored, &read);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), SystemDataError::BadIndex);
        EXPECT_TRUE(read.empty());
    }
    {
        // The first variable whole (64 + 8 bytes), the second cut.
        DataIndex restored;
        std::vector<StoredVariable> read;
        // After the index come 4 bytes of count, 72 of the first variable and 20 of the second,
        // which ends inside its 64 byte name. The first variable is still handed over although the
        // call fails.
        const auto r = DecodeSystemData(
            truncatedFile(index, variables, indexOnly.size() + 4 + 72 + 20), restored, &read);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), SystemDataError::BadVariable);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].name, "FontFlag");
    }
}

TEST(SystemDataKey, EveryGroupOfAKeyWordHasOneToThreeBits) {
    std::mt19937 random(1);
    for (int i = 0; i < 200; ++i) {
        // One to three bits in each group of four means that no group is 0 or 0xF. The loops look
        // at 200 words of eight groups each.
        const uint32_t word = RandomKeyWord(random);
        for (int group = 0; group < 8; ++group) {
            const int bits = __builtin_popcount((word >> (4 * group)) & 0xF);
            EXPECT_GE(bits, 1);
            EXPECT_LE(bits, 3);
        }
    }
    // The major number counts hundreds, so 1.20 gives 120. A tag that does not match gives 0, the
    // same as version 0.00, which the decoder refuses as a bad tag.
    EXPECT_EQ(ParseVersionTag("TOVSYS_VER1.20", 14), 120u);
    EXPECT_EQ(ParseVersionTag("tovSYS_VER1.20", 14), 0u) << "exact case";
}

}  // namespace
}  // namespace tov
