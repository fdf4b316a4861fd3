// Tests that the interpreter's hot paths do not allocate: counted by a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "script/expression.h"
#include "script/interpreter.h"
#include "support/script_harness.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

}  // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tov {
namespace {

using testing::ScriptHarness;

long allocationsDuring(void (*work)(ScriptHarness&), ScriptHarness& h) {
    gAllocations = 0;
    gCounting = true;
    work(h);
    gCounting = false;
    return gAllocations.load();
}

TEST(Allocation, EvaluatingACounterAllocatesNothing) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(a=0)"));
    h.run();
    ASSERT_TRUE(EvaluateExpression(h.state, "a=a+1", nullptr));  // the node pool exists now
    long n = allocationsDuring(
        [](ScriptHarness& s) {
            for (int i = 0; i < 1000; ++i) EvaluateExpression(s.state, "a=a+1", nullptr);
        },
        h);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(h.show("a"), "i:1001");
}

TEST(Allocation, ALockedCommandLoopAllocatesNothingPerCommand) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#SceneName(again)#Lock#SetNumber(i=0)#SceneName(top)#SetNumber(i=i+1)"
                "#IfJump(out,i>=20000)#Jump(top)#SceneName(out)#Unlock#Click#Jump(again)"));
    h.runFrame();  // SceneName
    h.runFrame();  // the first round, which also makes what is made once
    EXPECT_EQ(h.show("i"), "i:20000");
    h.clickAt(h.frame);
    long n = allocationsDuring(
        [](ScriptHarness& s) {
            s.runFrame();  // Click ends
            s.runFrame();  // Jump and SceneName
            s.runFrame();  // the second round of 60000 commands
        },
        h);
    EXPECT_EQ(h.show("i"), "i:20000");
    EXPECT_EQ(h.state.currentCommand, h.state.commands.FindCommandByName("#Click"));
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace tov
