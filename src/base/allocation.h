// The engine's raw heap calls, with a switch that makes them fail on demand for tests.
#pragma once

#include <cstddef>

namespace tov {

// malloc/realloc/free that return null instead of throwing. The containers grow through these so
// that their failure paths (which must leave them unchanged) can be exercised.
void* allocateBytes(size_t size);
void* reallocateBytes(void* block, size_t size);
void freeBytes(void* block);

// Test hook: after `successes` more successful calls of allocateBytes/reallocateBytes, every call
// fails until failAllocationsAfter(-1) switches the hook off. -1 (the default) never fails.
void failAllocationsAfter(int successes);

}  // namespace tov
