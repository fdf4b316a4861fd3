// Tests of the name order and the name-keyed table's insertion and searches.
#include "base/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/allocation.h"

namespace tov {
namespace {

struct Entry {
    char name[64];
    int id;
};

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(CompareNames, OrderTable) {
    struct Case {
        const char* a;
        const char* b;
        int expected;  // sign of the result
    };
    const Case cases[] = {
        {"ABC", "abc", 0},
        {"wait", "WAIT", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"", "a", -1},
        // Letters fold to lower case: '_' (0x5F) sorts before 'A' (as 'a', 0x61).
        {"_", "A", -1},
        // A double-byte name with trail bytes 0x61 / 0x41 equals case-blind, differs exactly.
        {"\x82\x61", "\x82\x41", 1},
        {"\x82\x41", "\x82\x61", -1},
        // Identical double-byte names compare equal; the letters around them fold.
        {"X\x88\x9fy", "x\x88\x9fY", 0},
        {nullptr, "a", -1},
        {"a", nullptr, -1},
        {nullptr, nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(compareNames(c.a, c.b)), c.expected)
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
}

TEST(CompareNames, DifferencesAreByteDifferences) {
    // Equal case-blind: the exact pass gives the trail bytes' difference.
    EXPECT_EQ(compareNames("\x82\x61", "\x82\x41"), 0x61 - 0x41);
    // Bytes above 0x7F never fold and compare unsigned in the case-blind pass.
    EXPECT_GT(compareNames("\x82\xE0", "\x82\x41"), 0);
}

class NameTableTest : public ::testing::Test {
  protected:
    Entry* make(int id) {
        entries.push_back(std::make_unique<Entry>());
        entries.back()->id = id;
        entries.back()->name[0] = 0;
        return entries.back().get();
    }
    void fill(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_NE(table.insert(names[i].c_str(), make(static_cast<int>(i))), nullptr);
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < table.count(); ++i) out.emplace_back(table.at(i)->name);
        return out;
    }
    int idOf(const char* name, int mode) const {
        Entry* e = table.lookup(name, mode);
        return e ? e->id : -1;
    }

    std::vector<std::unique_ptr<Entry>> entries;
    NameTable<Entry> table;
};

TEST_F(NameTableTest, InsertKeepsOrderAndCopiesName) {
    fill({"Wait", "Jump", "text", "Call", "jumpif"});
    EXPECT_EQ(order(), (std::vector<std::string>{"Call", "Jump", "jumpif", "text", "Wait"}));
    EXPECT_EQ(table.at(table.count()), nullptr);
    EXPECT_EQ(table.at(UINT32_MAX), nullptr);
}

TEST_F(NameTableTest, SameNameReplacesTheSlot) {
    Entry* first = table.insert("wait", make(1));
    Entry* second = make(2);
    std::strcpy(second->name, "untouched");
    EXPECT_EQ(table.insert("WAIT", second), second);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.at(0), second);
    EXPECT_STREQ(second->name, "untouched");  // a replacing record's name is not written
    EXPECT_STREQ(first->name, "wait");
}

TEST_F(NameTableTest, EmptyTableFindsNothing) {
    EXPECT_EQ(table.find("a", 1), nullptr);
    EXPECT_EQ(table.find("a", 0), nullptr);
    EXPECT_EQ(table.at(0), nullptr);
    EXPECT_EQ(table.insert(nullptr, make(0)), nullptr);
    EXPECT_EQ(table.insert("a", nullptr), nullptr);
    EXPECT_EQ(table.count(), 0u);
}

TEST_F(NameTableTest, ExactSearchFindsEveryNameAtEverySize) {
    // The probe sequence must reach every slot for every table size, and miss absent names.
    for (int n = 1; n <= 70; ++n) {
        entries.clear();
        table.release();
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back("n" + std::to_string(1000 + 2 * i));
        fill(names);
        for (int i = 0; i < n; ++i) {
            Entry** slot = table.find(names[i].c_str(), 1);
            ASSERT_NE(slot, nullptr) << "size " << n << " name " << names[i];
            EXPECT_EQ((*slot)->id, i);
            std::string upper = "N" + names[i].substr(1);
            EXPECT_EQ(idOf(upper.c_str(), 1), i);
        }
        for (int i = 0; i <= n; ++i) {
            std::string absent = "n" + std::to_string(999 + 2 * i);
            EXPECT_EQ(table.find(absent.c_str(), 1), nullptr) << "size " << n << " " << absent;
        }
    }
}

TEST_F(NameTableTest, PrefixSearchTable) {
    fill({"AB", "ABCD", "Set", "SetSprite", "SetSpriteAlpha", "Text", "X"});
    struct Case {
        const char* name;
        int mode;
        int id;  // -1: not found
    };
    const Case cases[] = {
        {"ABCDE", 0, 1},   // the longer registered prefix wins
        {"ABCDE", 1, -1},  // no exact registration
        {"AB60", 0, 0},    // only AB begins it
        {"ABC", 0, 0},     // ABCD is longer than the name: not a prefix
        {"abcd", 0, 1},    // exact registration, any case
        {"SetSpriteAlpha 1", 0, 4},
        {"SetSprite,1", 0, 3},
        {"Set(1)", 0, 2},
        // The probes go Set… > SetSpriteAlpha, then X and Text and never reach Set: the search
        // is a binary search over cut keys, not an exhaustive one.
        {"SetX", 0, -1},
        {"setspritealpha", 2, 4},
        {"Z", 0, -1},
        {"", 0, -1},
        {"T", 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(idOf(c.name, c.mode), c.id) << c.name << " " << c.mode;
}

TEST_F(NameTableTest, PrefixSearchWithLongName) {
    fill({"ab"});
    std::string longName(300, 'a');
    longName[1] = 'b';
    EXPECT_EQ(idOf(longName.c_str(), 0), 0);
    EXPECT_EQ(idOf(longName.c_str(), 1), -1);
}

TEST_F(NameTableTest, FindGivesTheSlotForReplacement) {
    fill({"a", "b"});
    Entry* other = make(9);
    Entry** slot = table.find("B", 1);
    ASSERT_NE(slot, nullptr);
    *slot = other;
    EXPECT_EQ(table.at(1), other);
}

TEST_F(NameTableTest, LongNamesAreCutToTheField) {
    std::string name(100, 'x');
    Entry* e = table.insert(name.c_str(), make(1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::strlen(e->name), 63u);
    // The 63-byte cut is the key: the long name finds it again, and so does the cut.
    EXPECT_EQ(idOf(name.c_str(), 0), 1);
    EXPECT_EQ(idOf(std::string(63, 'x').c_str(), 1), 1);
    // Never cut inside a double-byte character: 62 bytes, then a pair that would end at 64.
    std::string sjisName(62, 'y');
    sjisName += "\x88\x9f";
    Entry* s = table.insert(sjisName.c_str(), make(2));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->name), std::string(62, 'y'));
}

TEST_F(NameTableTest, FailedGrowthLeavesTheTableUnchanged) {
    fill({"a", "c"});
    // The slot array grows now and then, not on every insertion: names go in until one needs
    // the growth that fails.
    failAllocationsAfter(0);
    std::vector<std::string> kept{"a"};
    std::string refused;
    for (int i = 0; i < 1000 && refused.empty(); ++i) {
        const std::string name = "b" + std::to_string(1000 + i);
        if (table.insert(name.c_str(), make(10 + i)))
            kept.push_back(name);
        else
            refused = name;
    }
    failAllocationsAfter(-1);
    ASSERT_FALSE(refused.empty());
    kept.push_back("c");
    EXPECT_EQ(order(), kept);
    EXPECT_EQ(idOf(refused.c_str(), 1), -1);
    EXPECT_EQ(idOf("c", 1), 1);
    // Replacing needs no growth and works even then.
    failAllocationsAfter(0);
    Entry* replacement = make(7);
    EXPECT_EQ(table.insert("A", replacement), replacement);
    failAllocationsAfter(-1);
}

// Tables of every size up to 100, filled in a scattered order: the order stays sorted, and the
// plain binary search finds every name, in another case too, and no name that is missing.
TEST_F(NameTableTest, EveryNameIsFoundByTheSortedLookUpAtEverySize) {
    for (int n = 1; n <= 100; ++n) {
        table.release();
        for (int i = 0; i < n; ++i) {
            const std::string name = "v" + std::to_string((i * 101) % n);
            ASSERT_NE(table.insert(name.c_str(), make(i)), nullptr);
        }
        ASSERT_EQ(table.count(), static_cast<uint32_t>(n));
        const std::vector<std::string> names = order();
        for (size_t i = 1; i < names.size(); ++i)
            ASSERT_LT(compareNames(names[i - 1].c_str(), names[i].c_str()), 0) << n;
        for (int i = 0; i < n; ++i) {
            const std::string name = "V" + std::to_string(i);
            Entry* e = table.lookupSorted(name.c_str());
            ASSERT_NE(e, nullptr) << name << " of " << n;
            EXPECT_EQ(compareNames(e->name, name.c_str()), 0);
        }
        EXPECT_EQ(table.lookupSorted("v-1"), nullptr);
        EXPECT_EQ(table.lookupSorted("w"), nullptr);
    }
}

TEST_F(NameTableTest, ReleaseAndMove) {
    fill({"a", "b"});
    NameTable<Entry> moved = std::move(table);
    EXPECT_EQ(moved.count(), 2u);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(moved.lookup("b", 1)->id, 1);
    moved.release();
    EXPECT_EQ(moved.count(), 0u);
    EXPECT_EQ(moved.find("a", 1), nullptr);
    EXPECT_EQ(entries.size(), 2u);  // the records are untouched
    EXPECT_STREQ(entries[1]->name, "b");
}

}  // namespace
}  // namespace tov
