// Fuzz target for the decoder. The first four input bytes choose the mode,
// dialect, display switches and the count of bytes handed over; the rest are
// the code. The code is copied into a buffer of exactly `available` bytes so
// the sanitizer catches any read past it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/decoder.h"

namespace {

// A broken contract is a crash for the fuzzer.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_decoder: %s\n", what);
        std::abort();
    }
}

bool Terminated(const char* text) {
    return std::memchr(text, 0, 256) != nullptr;
}

x86::DisplayOptions Options(uint32_t bits) {
    x86::DisplayOptions o;
    int32_t* fields[] = {&o.IdealBrackets,   &o.LowerCase,          &o.TabAfterMnemonic,
                         &o.SpaceAfterComma, &o.ShowDefaultSegment, &o.ShowMemorySize,
                         &o.ShowNear,        &o.ShortStringForms,   &o.QuietFarAndSegment,
                         &o.DecodeVxdCalls,  &o.QuietPrivileged,    &o.QuietIo,
                         &o.QuietShiftRange, &o.QuietExtraPrefix,   &o.QuietLock,
                         &o.QuietStackAlign, &o.IgnoreWin9xHazards};
    for (int32_t* field : fields) {
        *field = bits & 1;
        bits >>= 1;
    }
    o.SizeSuffixMode = static_cast<int32_t>(bits % 3);
    o.isa = (bits >> 5) & 1 ? x86::InstructionSet::Classic : x86::InstructionSet::Modern;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t control = data[0] | data[1] << 8 | data[2] << 16;
    const uint8_t sizeByte = data[3];
    data += 4;
    size -= 4;
    const x86::DecodeMode modes[] = {x86::LengthOnly, x86::Analysis, x86::FullText};
    const x86::Dialect dialect = control & 1 ? x86::Dialect::Evo1 : x86::Dialect::Evo2;
    const x86::DisplayOptions options = Options(control >> 1);
    // Mostly everything; sometimes a cut that ends inside a command.
    const uint32_t available = sizeByte < 0xC0 ? static_cast<uint32_t>(size)
                                               : static_cast<uint32_t>(size) % (sizeByte - 0xBF);

    std::unique_ptr<uint8_t[]> code(new uint8_t[available]);
    std::memcpy(code.get(), data, available);
    const uint32_t address = 0x401000;

    for (x86::DecodeMode mode : modes) {
        // Walk the whole buffer so every command start gets decoded.
        uint32_t offset = 0;
        do {
            x86::DecodedInstruction r;
            std::memset(&r, 0xFF, sizeof r);
            const uint32_t left = available - offset;
            const uint32_t length = x86::DecodeInstruction(
                code.get() + offset, left, address + offset, r, mode, dialect, options);
            Check(length <= left, "length above available");
            Check((length == 0) == (left == 0), "length 0 only for available 0");
            Check(Terminated(r.remark), "remark not terminated");
            if (mode == x86::FullText) {
                Check(Terminated(r.text) && Terminated(r.hexDump), "text not terminated");
                Check(std::strlen(r.hexDump) == 2 * length, "hexDump does not match the length");
            }
            if (length == 0) break;
            offset += length;
        } while (offset < available);
    }

    const uint32_t count = sizeByte % 20;
    const uint32_t back = x86::FindPrecedingInstruction(
        code.get(), address, available, address + available / 2, count, dialect, options.isa);
    Check(back >= address && back <= address + available, "preceding command outside the block");
    return 0;
}
