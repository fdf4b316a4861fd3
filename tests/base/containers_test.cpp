// Tests of the pointer vector and the buffer pool.
#include <gtest/gtest.h>

#include "base/allocation.h"
#include "base/buffer_pool.h"
#include "base/ptr_vector.h"

namespace tov {
namespace {

// Switches the allocation failure hook off whatever way a test ends.
struct AllocationGuard {
    ~AllocationGuard() { failAllocationsAfter(-1); }
};

TEST(PtrVector, GrowsOneSlotAtATime) {
    int a = 0, b = 0, c = 0;
    PtrVector<int> v(0);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.items(), nullptr);
    EXPECT_EQ(v.push(&a), 1);
    EXPECT_EQ(v.capacity(), 1u);
    EXPECT_EQ(v.push(&b), 1);
    EXPECT_EQ(v.capacity(), 2u);
    EXPECT_EQ(v.count(), 2u);
    EXPECT_EQ(v.contains(&b), 1);
    EXPECT_EQ(v.contains(&c), 0);
    EXPECT_EQ(v[0], &a);
    v.clear();
    EXPECT_EQ(v.count(), 0u);
    EXPECT_EQ(v.capacity(), 2u);
    EXPECT_EQ(v.contains(&a), 0);
    v.release();
    EXPECT_EQ(v.items(), nullptr);
    EXPECT_EQ(v.capacity(), 0u);
}

TEST(PtrVector, InitialCapacityAndFailures) {
    AllocationGuard guard;
    int a = 0;
    PtrVector<int> v(3);
    EXPECT_EQ(v.capacity(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.push(&a), 1);
    EXPECT_EQ(v.capacity(), 3u);  // no growth while there is room
    failAllocationsAfter(0);
    EXPECT_EQ(v.push(&a), 0);
    EXPECT_EQ(v.count(), 3u);
    EXPECT_EQ(v.capacity(), 3u);
    PtrVector<int> none(4);
    EXPECT_EQ(none.capacity(), 0u);  // the initial allocation failed
    failAllocationsAfter(-1);
    PtrVector<int> moved = std::move(v);
    EXPECT_EQ(moved.count(), 3u);
    EXPECT_EQ(v.count(), 0u);
}

TEST(BufferPool, ReusesAReleasedBuffer) {
    BufferPool pool;
    PoolBuffer* big = pool.acquire(20, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->length, 20u);
    EXPECT_EQ(big->data[20], 0);
    std::fill(big->data, big->data + 20, 'x');
    pool.release(big->data);
    EXPECT_EQ(big->inUse, 0);
    PoolBuffer* small = pool.acquire(10, 0);
    EXPECT_EQ(small, big);
    EXPECT_EQ(small->length, 10u);
    EXPECT_EQ(small->capacity, 20u);
    EXPECT_EQ(small->data[10], 0);
    EXPECT_EQ(small->inUse, 1);
    EXPECT_EQ(pool.count(), 1u);
    // A larger request reallocates a free buffer instead of adding one.
    pool.releaseEntry(small);
    PoolBuffer* larger = pool.acquire(100, 0);
    EXPECT_EQ(pool.count(), 1u);
    EXPECT_EQ(larger->capacity, 100u);
    EXPECT_EQ(larger->data[100], 0);
    // Buffers in use are never handed out twice.
    PoolBuffer* second = pool.acquire(1, 0);
    EXPECT_NE(second, larger);
    EXPECT_EQ(pool.count(), 2u);
}

TEST(BufferPool, ScanDirection) {
    BufferPool pool;
    PoolBuffer* first = pool.acquire(8, 0);
    PoolBuffer* second = pool.acquire(8, 0);
    PoolBuffer* third = pool.acquire(8, 0);
    pool.releaseAll();
    EXPECT_EQ(pool.acquire(4, 1), third);
    EXPECT_EQ(pool.acquire(4, 0), first);
    EXPECT_EQ(pool.acquire(4, 1), second);
    EXPECT_EQ(pool.entry(3), nullptr);
}

TEST(BufferPool, ResizeAndSetLength) {
    BufferPool pool;
    PoolBuffer* e = pool.acquire(8, 0);
    uint8_t* data = e->data;
    EXPECT_EQ(pool.resize(data, 4), data);
    EXPECT_EQ(e->length, 4u);
    EXPECT_EQ(e->capacity, 8u);
    uint8_t* grown = pool.resize(data, 64);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(e->data, grown);
    EXPECT_EQ(e->length, 64u);
    EXPECT_EQ(e->capacity, 64u);
    int unknown = 0;
    EXPECT_EQ(pool.resize(reinterpret_cast<uint8_t*>(&unknown), 4), nullptr);
    EXPECT_EQ(pool.resize(nullptr, 4), nullptr);
    pool.release(&unknown);  // ignored
    pool.release(nullptr);   // ignored
    EXPECT_EQ(e->inUse, 1);

    EXPECT_EQ(pool.setLength(nullptr, 3), 0);
    EXPECT_EQ(pool.setLength(e, 3), 1);
    EXPECT_EQ(e->length, 3u);
    EXPECT_EQ(pool.setLength(e, 200), 1);
    EXPECT_EQ(e->length, 200u);
    EXPECT_EQ(e->capacity, 200u);

    pool.release(e->data);
    EXPECT_EQ(pool.resize(e->data, 10), nullptr);  // not in use
}

TEST(BufferPool, FullCapacityAfterResizeKeepsRoomForTheZero) {
    // resize and setLength leave capacity == the new size; a later acquire of exactly that size
    // writes its zero at data[size], which must lie inside the block (checked by ASan builds).
    BufferPool pool;
    PoolBuffer* e = pool.acquire(4, 0);
    ASSERT_NE(pool.resize(e->data, 33), nullptr);
    pool.releaseEntry(e);
    PoolBuffer* again = pool.acquire(33, 0);
    ASSERT_EQ(again, e);
    EXPECT_EQ(again->data[33], 0);
    ASSERT_EQ(pool.setLength(again, 47), 1);
    pool.releaseEntry(again);
    EXPECT_EQ(pool.acquire(47, 0)->data[47], 0);
}

TEST(BufferPool, FailuresFollowTheRules) {
    AllocationGuard guard;
    BufferPool pool;
    EXPECT_EQ(pool.acquire(UINT32_MAX, 0), nullptr);

    failAllocationsAfter(0);  // the entry array cannot grow
    EXPECT_EQ(pool.acquire(8, 0), nullptr);
    EXPECT_EQ(pool.count(), 0u);
    failAllocationsAfter(1);  // the entry cannot be allocated: the count is undone
    EXPECT_EQ(pool.acquire(8, 0), nullptr);
    EXPECT_EQ(pool.count(), 0u);
    failAllocationsAfter(2);  // its buffer cannot be allocated: the entry stays, free and empty
    EXPECT_EQ(pool.acquireData(8, 0), nullptr);
    ASSERT_EQ(pool.count(), 1u);
    EXPECT_EQ(pool.entry(0)->inUse, 0);
    EXPECT_EQ(pool.entry(0)->data, nullptr);
    EXPECT_EQ(pool.entry(0)->length, 0u);
    failAllocationsAfter(-1);

    // The empty entry is filled by the next request.
    PoolBuffer* e = pool.acquire(8, 0);
    EXPECT_EQ(e, pool.entry(0));
    ASSERT_NE(e->data, nullptr);
    EXPECT_EQ(e->data[8], 0);

    // A free entry that cannot grow gives up its buffer and the scan goes on to a new entry.
    pool.releaseEntry(e);
    failAllocationsAfter(0);
    EXPECT_EQ(pool.acquire(64, 0), nullptr);
    EXPECT_EQ(e->data, nullptr);
    EXPECT_EQ(e->length, 0u);
    failAllocationsAfter(-1);

    // Growing an in-use buffer that fails leaves it as it was.
    PoolBuffer* used = pool.acquire(8, 0);
    uint8_t* data = used->data;
    failAllocationsAfter(0);
    EXPECT_EQ(pool.resize(data, 1000), nullptr);
    EXPECT_EQ(pool.setLength(used, 1000), 0);
    failAllocationsAfter(-1);
    EXPECT_EQ(used->data, data);
    EXPECT_EQ(used->length, 8u);
    EXPECT_EQ(used->capacity, 8u);

    pool.destroy();
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_NE(pool.acquire(1, 0), nullptr);  // usable again after destroy
}

}  // namespace
}  // namespace tov
