// Source lines for the assembler: the first byte picks dialect, attempt and
// selector, the rest is the line. Every call must keep the result record
// consistent: a length up to 16 on success, length 0 and a message on
// failure, an error position inside the line. The value form, handed the
// line as a view with nothing behind it, must give what the record form
// gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/asm_encoder.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckResult(int32_t status, const x86::EncodedInstruction& r, const char* error,
                 size_t lineLength) {
    Check(std::strlen(error) < x86::kAsmErrorTextSize);
    if (status > 0) {
        Check(status == r.length && r.length <= 16 && error[0] == '\0');
        Check(r.jumpFieldSize == 0 || r.jumpFieldSize == 1 || r.jumpFieldSize == 4);
        Check(r.jumpFieldPosition + r.jumpFieldSize == r.length);
    } else {
        Check(r.length == 0);
        Check(size_t(-int64_t(status)) <= lineLength);
        if (status < 0) Check(error[0] != '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t length = std::strlen(line.c_str());  // the engine stops at a NUL
    const x86::Dialect dialect = (control & 1) ? x86::Dialect::Evo1 : x86::Dialect::Evo2;
    const uint32_t address = (control & 2) ? 0 : 0x401000;
    char error[x86::kAsmErrorTextSize];
    x86::EncodedInstruction r;

    int32_t status = x86::AssembleInstruction(line.c_str(), address, &r, (control >> 2) & 7,
                                              control >> 5, error, dialect);
    CheckResult(status, r, error, length);

    const char* failed = x86::AssembleShortest(line.c_str(), address, (control & 4) != 0, r, error,
                                               dialect, {}, &status);
    if (failed) {
        Check(failed == error && r.length == 0);
        Check(status <= 0);
        if (status < 0) Check(error[0] != '\0');
    } else {
        CheckResult(status, r, error, length);
        Check(status > 0);
    }

    const std::vector<char> view(line.begin(), line.end());
    x86::AsmResult v =
        x86::AssembleShortest(std::string_view(view.data(), view.size()), address,
                              {.rejectWildcards = (control & 4) != 0, .dialect = dialect});
    Check(v.status == status && v.ok == !failed && v.error == error);
    Check(v.length == uint32_t(r.length));
    Check(std::memcmp(v.bytes, r.bytes, v.length) == 0 &&
          std::memcmp(v.mask, r.byteMask, v.length) == 0);
    return 0;
}
