// Tests of the sprite record store and the name index: creation order across frees and slot
// reuse, a reset that keeps its blocks, exact byte names, removal that keeps every other name
// reachable, and memory that runs out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/allocation.h"
#include "render/sprite_names.h"
#include "render/sprite_store.h"

namespace tov {
namespace {

std::vector<std::string> namesInOrder(const SpriteStore& store) {
    std::vector<std::string> names;
    for (const Sprite* s : store) names.emplace_back(s->name);
    return names;
}

TEST(SpriteStore, KeepsCreationOrderWhileSlotsAreReused) {
    SpriteStore store;
    std::vector<Sprite*> made;
    char name[16];
    for (int i = 0; i < 40; ++i) {  // past the first block
        std::snprintf(name, sizeof name, "s%d", i);
        made.push_back(store.make(name));
        ASSERT_NE(made.back(), nullptr);
    }
    store.destroy(made[0]);
    store.destroy(made[17]);
    store.destroy(made[39]);
    Sprite* again = store.make("new");
    EXPECT_EQ(again, made[39]) << "the slot freed last is taken first";
    EXPECT_EQ(store.size(), 38u);
    std::vector<std::string> expected;
    for (int i = 1; i < 39; ++i)
        if (i != 17) expected.push_back("s" + std::to_string(i));
    expected.push_back("new");
    EXPECT_EQ(namesInOrder(store), expected);
    EXPECT_EQ(store.front(), made[1]);
    // A reused slot is a fresh record.
    EXPECT_EQ(again->children.size(), 0u);
    EXPECT_EQ(again->flags, 0u);
    EXPECT_EQ(again->storeNext, nullptr);
}

TEST(SpriteStore, ClearFreesEveryRecordAndReusesTheBlocks) {
    SpriteStore store;
    std::vector<Sprite*> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(store.make("x"));
        first.back()->children.assign(3, first.back());  // an array the record must free
    }
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.front(), nullptr);
    EXPECT_EQ(store.begin(), store.end());
    // The next scene fills the same slots in the same order.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(store.make("y"), first[i]) << i;
    EXPECT_EQ(store.size(), 100u);
}

TEST(SpriteStore, LongNamesAreCutToTheRecordAndFailedBlocksMakeNothing) {
    SpriteStore store;
    const std::string longName(80, 'a');
    Sprite* s = store.make(longName.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->name), longName.substr(0, 63));
    for (int i = 1; i < 16; ++i) ASSERT_NE(store.make("fill"), nullptr);  // the first block full
    failAllocationsAfter(0);
    EXPECT_EQ(store.make("none"), nullptr);
    failAllocationsAfter(-1);
    EXPECT_EQ(store.size(), 16u);
    EXPECT_NE(store.make("some"), nullptr);
}

TEST(SpriteNames, FindsExactBytesOnly) {
    SpriteStore store;
    SpriteNames names;
    Sprite* plain = store.make("Button");
    Sprite* sjis = store.make("\x83\x41\x83\x43");  // two double-byte characters
    ASSERT_TRUE(names.insert(plain));
    ASSERT_TRUE(names.insert(sjis));
    struct Case {
        const char* query;
        Sprite* found;
    };
    const Case cases[] = {
        {"Button", plain},    {"button", nullptr},        {"Butto", nullptr},
        {"Button ", nullptr}, {"\x83\x41\x83\x43", sjis}, {"\x83\x61\x83\x63", nullptr},
        {"", nullptr},        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names.find(c.query), c.found) << (c.query ? c.query : "null");
    // A name longer than any record holds is never found (nor read past its field).
    const std::string tooLong(200, 'B');
    EXPECT_EQ(names.find(tooLong.c_str()), nullptr);
}

TEST(SpriteNames, ReplacesAndErasesOnlyItsOwnRecord) {
    SpriteStore store;
    SpriteNames names;
    Sprite* first = store.make("same");
    Sprite* second = store.make("same");
    ASSERT_TRUE(names.insert(first));
    ASSERT_TRUE(names.insert(second));
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(names.find("same"), second);
    names.erase(first);  // no longer the registered one: nothing changes
    EXPECT_EQ(names.find("same"), second);
    names.erase(second);
    EXPECT_EQ(names.find("same"), nullptr);
    EXPECT_TRUE(names.empty());
}

// Many names erased in an order unrelated to their insertion: every other one stays found
// (removal must not cut a probe chain), as a map kept beside them says.
TEST(SpriteNames, RemovalKeepsEveryOtherNameReachable) {
    SpriteStore store;
    SpriteNames names;
    std::map<std::string, Sprite*> reference;
    char name[16];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        Sprite* s = store.make(name);
        ASSERT_TRUE(names.insert(s));
        reference[name] = s;
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = round; i < 3000; i += 7) {
            std::snprintf(name, sizeof name, "n%d", (i * 1009) % 3000);
            auto it = reference.find(name);
            if (it == reference.end()) continue;
            names.erase(it->second);
            reference.erase(it);
        }
        ASSERT_EQ(names.size(), reference.size());
        for (int i = 0; i < 3000; ++i) {
            std::snprintf(name, sizeof name, "n%d", i);
            auto it = reference.find(name);
            ASSERT_EQ(names.find(name), it == reference.end() ? nullptr : it->second) << name;
        }
    }
}

TEST(SpriteNames, FailedGrowthLeavesTheIndexUnchanged) {
    SpriteStore store;
    SpriteNames names;
    char name[16];
    std::vector<Sprite*> made;
    for (int i = 0; i < 32; ++i) {  // half of the first table: the next name needs a larger one
        std::snprintf(name, sizeof name, "g%d", i);
        made.push_back(store.make(name));
        ASSERT_TRUE(names.insert(made.back()));
    }
    Sprite* extra = store.make("extra");
    failAllocationsAfter(0);
    EXPECT_FALSE(names.insert(extra));
    EXPECT_TRUE(names.insert(made[5])) << "a name already there needs no room";
    failAllocationsAfter(-1);
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(names.find("extra"), nullptr);
    for (int i = 0; i < 32; ++i) {
        std::snprintf(name, sizeof name, "g%d", i);
        EXPECT_EQ(names.find(name), made[i]);
    }
    EXPECT_TRUE(names.insert(extra));
    EXPECT_EQ(names.find("extra"), extra);
}

}  // namespace
}  // namespace tov
