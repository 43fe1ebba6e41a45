// Re-encoding oracle: bytes that decode to a command are assembled from
// their text at the same address; the result must decode to the same text,
// no longer than the input, or fall in a named class of forms that cannot
// come back (engine/tests/asm_roundtrip.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/tests/asm_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const x86::Dialect dialect = (data[0] & 1) ? x86::Dialect::Evo1 : x86::Dialect::Evo2;
    const x86::InstructionSet isa =
        (data[0] & 2) ? x86::InstructionSet::Classic : x86::InstructionSet::Modern;
    const uint32_t address = 0x401000 + (uint32_t(data[0] >> 2) << 4);
    asmtest::RoundTripResult r =
        asmtest::CheckRoundTrip(data + 1, uint32_t(size - 1), address, dialect, isa);
    if (r.command && !r.same && !r.exception) {
        std::fprintf(stderr, "round trip: %s -> %s\n", r.text.c_str(), r.detail.c_str());
        std::abort();
    }
    return 0;
}
