// The PE model's memory goal, and its measure: the bytes taken through
// operator new (counted by tests/support/allocation_count.cpp) plus the
// section buffers the model maps from the kernel directly, which outside
// ASan builds do not pass through operator new.
#pragma once

#include <cstdint>

#include "pe/pe_image.h"
#include "tests/support/allocation_count.h"

namespace evotest {

// For an input of n bytes, loading and every view take at most this.
constexpr uint64_t PeMemoryGoal(uint64_t n) {
    return 4 * n + (uint64_t{64} << 20);
}

inline uint64_t MappedSectionBytes(const PE::CPortableExecutable& pe) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < pe.SectionCount(); ++i)
        if (PE::detail::SectionBytesMapped(pe.SectionAt(i)->DataSize()))
            bytes += pe.SectionAt(i)->DataSize();
    return bytes;
}

// Peak memory of a piece of work on one model: start it, do the work, and
// ask Peak() while the model still holds what the work left (section
// buffers only grow while loading, so the mapped ones are all there).
class PeMemoryMeter {
  public:
    PeMemoryMeter() : base_(LiveHeapBytes()) { ResetHeapPeak(); }
    // A new peak from now on, still counted from where the meter started.
    void NewPeak() const { ResetHeapPeak(); }
    uint64_t Peak(const PE::CPortableExecutable& pe) const {
        return PeakHeapBytes() - base_ + MappedSectionBytes(pe);
    }

  private:
    uint64_t base_;
};

}  // namespace evotest
