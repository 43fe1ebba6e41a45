// Counts the bytes a program holds through operator new, so a test can show
// how much memory a piece of work takes at its peak. Linking
// allocation_count.cpp replaces the global operator new and delete.
#pragma once

#include <cstdint>

namespace evotest {

uint64_t LiveHeapBytes();
// Starts a new peak at the bytes held now.
void ResetHeapPeak();
// The most bytes held at once since the last ResetHeapPeak.
uint64_t PeakHeapBytes();

}  // namespace evotest
