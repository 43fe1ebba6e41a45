/*
 * Replaces the global operator new and delete forms defined here with malloc-backed versions that
 * track the bytes currently held and the most held at once. Allocate stores each request's size in
 * a 16-byte prefix before the returned pointer, and Release reads it back to subtract exactly what
 * was added. For that reason, every pointer freed here must have come from Allocate. The counters
 * are relaxed atomics: totals stay exact across threads, but reads are not ordered with other
 * memory.
 */
#include "tests/support/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// live is the summed size of blocks not yet released; peak is the highest value live has reached
// since the last reset.
std::atomic<uint64_t> live{0}, peak{0};

// Each block carries its size in front (kept 16 bytes so the data stays as
// aligned as malloc made it).
constexpr size_t kPrefix = 16;

void* Allocate(size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kPrefix));
    if (!block) return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    uint64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
    uint64_t high = peak.load(std::memory_order_relaxed);
    // Raises peak to now unless another thread already set it higher. A failed exchange reloads
    // high and the loop re-tests, so two threads reaching 100 and 120 leave 120.
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
    return block + kPrefix;
}

void Release(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kPrefix;
    live.fetch_sub(*reinterpret_cast<size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

// The throwing forms report failure with bad_alloc; the nothrow forms call Allocate directly and
// return null instead.
void* AllocateOrThrow(size_t size) {
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace evotest {

uint64_t LiveHeapBytes() {
    return live.load(std::memory_order_relaxed);
}

// The peak restarts from the bytes held now, not from 0, so blocks still live count toward the
// next peak.
void ResetHeapPeak() {
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

uint64_t PeakHeapBytes() {
    return peak.load(std::memory_order_relaxed);
}

}  // namespace evotest

void* operator new(size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
// The sized forms ignore their size argument, since the prefix already records it.
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
