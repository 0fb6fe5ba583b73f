// What a test program has allocated and not yet freed: the blocks of its own operator new (the natives
// are linked into the program, so their string copies and buffers count too), and COM task memory
// seen by a malloc spy while it is registered.
#pragma once

#include <objbase.h>

#include <functional>

namespace testing_support {

// Blocks of this program's operator new that are not yet deleted (allocation_counting.cpp replaces
// the global operators; a program counts when it links that file).
long liveOperatorNewBlocks();

// Holds a reference of this program's own to each object that the natives create in-process from now
// on (com_objects.h shows them), up to 64 of them.
void holdCreatedObjects();
// Stops holding, releases this program's references and answers how many references the others (the
// natives) left on those objects: 0 when the natives released every interface they obtained.
unsigned long releaseHeldObjects();

// COM task memory allocated while the spy is registered and not yet freed. Blocks allocated before
// the registration do not count when they are freed, so a cache that Wine fills before and empties
// during a measurement does not read as a release of ours. COM keeps calling the spy after the
// revoke while blocks it saw are allocated: keep the spy for the life of the process (static).
struct CountingMallocSpy : IMallocSpy {
    long live = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_IMallocSpy) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override {
        if (block) ++live;
        return block;
    }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL allocatedWhileSpied) override {
        if (block && allocatedWhileSpied) --live;
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newBlock, BOOL) override {
        *newBlock = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int result) override { return result; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

// What `rounds` runs of `round` left allocated: blocks of this program's operator new, and COM task
// memory (counted by one spy kept for the process). Run `round` once before, so that one-time state
// made on first use does not count. `spyRegistered` is false when COM took no spy (nothing counted).
struct RoundLeftovers {
    bool spyRegistered = false;
    long operatorNewBlocks = 0;
    long taskMemoryBlocks = 0;
};
RoundLeftovers leftoversOfRounds(int rounds, const std::function<void()>& round);

}  // namespace testing_support
