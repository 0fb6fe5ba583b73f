/*
 * Replaces the program's global operator new and delete so that each successful allocation raises
 * one atomic count and each non-null delete lowers it, and counts COM task memory through a malloc
 * spy. Objects the natives create are held through the created-object observer from
 * holdCreatedObjects until releaseHeldObjects. leftoversOfRounds reads the count before and after
 * the rounds.
 */
#include "allocation_counting.h"

#include "com_objects.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> liveBlocks{0};

void* countedNew(size_t size) noexcept {
    // A zero-size request asks for one byte, so a null from malloc(0) cannot reach the throwing
    // operators as a false bad_alloc.
    void* block = std::malloc(size ? size : 1);
    if (block) ++liveBlocks;
    return block;
}

void countedDelete(void* block) noexcept {
    if (block) --liveBlocks;
    std::free(block);
}

// A fixed table, so holding allocates nothing that the operator counts.
constexpr int kHeldLimit = 64;
IUnknown* heldObjects[kHeldLimit];
int heldCount = 0;

void holdObject(IUnknown* object) {
    // Past 64 objects, further ones are neither referenced nor counted.
    if (heldCount == kHeldLimit) return;
    object->AddRef();
    heldObjects[heldCount++] = object;
}

}  // namespace

void testing_support::holdCreatedObjects() { setCreatedObjectObserverForTesting(holdObject); }

unsigned long testing_support::releaseHeldObjects() {
    setCreatedObjectObserverForTesting(nullptr);
    unsigned long left = 0;
    // Each Release answers the references left after ours, so the sum is what others still hold.
    for (int i = 0; i < heldCount; ++i) left += heldObjects[i]->Release();
    heldCount = 0;
    return left;
}

long testing_support::liveOperatorNewBlocks() { return liveBlocks; }

void* operator new(size_t size) {
    if (void* block = countedNew(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* block = countedNew(size)) return block;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void operator delete(void* block) noexcept { countedDelete(block); }
void operator delete[](void* block) noexcept { countedDelete(block); }
void operator delete(void* block, size_t) noexcept { countedDelete(block); }
void operator delete[](void* block, size_t) noexcept { countedDelete(block); }

namespace testing_support {

RoundLeftovers leftoversOfRounds(int rounds, const std::function<void()>& round) {
    static CountingMallocSpy spy;
    RoundLeftovers left;
    spy.live = 0;
    // On a refused spy the rounds never run and every count stays 0.
    if (CoRegisterMallocSpy(&spy) != S_OK) return left;
    left.spyRegistered = true;
    const long blocksBefore = liveOperatorNewBlocks();
    for (int i = 0; i < rounds; ++i) round();
    // For example, 10 live blocks before and 13 after read as 3 left.
    left.operatorNewBlocks = liveOperatorNewBlocks() - blocksBefore;
    left.taskMemoryBlocks = spy.live;
    CoRevokeMallocSpy();
    return left;
}

}  // namespace testing_support
