// Finding an instruction by its text: the source is assembled, decoded back
// to its canonical text, and the section is decoded at every byte offset
// until a command prints exactly that text. Full decodes run only where the
// first byte can begin such a command, which gives the same hits as decoding
// everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/instruction_table.h"
#include "pe/pe_image.h"

namespace evo2 {

// The first bytes a command printing a given text can start with: the
// prefixes (after them any command may follow) and the first opcode bytes of
// every table row whose mnemonic the text begins with. A text no row can
// print ("???", "PREFIX ES:") lets every byte through.
class FirstByteFilter {
  public:
    static FirstByteFilter For(const char* text, x86::Dialect dialect = x86::Dialect::Evo2);
    // Every byte: the plain rule.
    static FirstByteFilter All();

    bool operator[](uint8_t byte) const { return allowed_[byte]; }
    int Count() const;

  private:
    std::array<bool, 256> allowed_{};
};

constexpr size_t kNoHit = static_cast<size_t>(-1);

// The first offset at or after `from` where a command decoded with the rest of
// `bytes` available prints `text`; kNoHit when none. Offsets with fewer than
// three bytes left are not tried. `base` is the address of bytes[0].
size_t FindText(std::span<const uint8_t> bytes, uint32_t base, size_t from, const char* text,
                const FirstByteFilter& filter);

enum class FindOutcome {
    Nothing,         // from the kept position, and none is kept
    AsmError,        // the source did not assemble: the assembler's message
    AssemblerError,  // the assembled bytes did not decode
    CannotSearch,    // the kept position is past the section
    NotReadable,     // the section's bytes are not all in the image
    Found,
    NotFound,
};

struct FindResult {
    FindOutcome outcome = FindOutcome::Nothing;
    std::string message;  // what the dialog's label shows
    uint32_t hit = 0;     // the address found
};

// One search of the find dialog in the section [sectionStart, sectionEnd).
// `findAddress` is the kept position (0 = unset): a hit leaves it one byte
// past the hit, "Not found" resets it to the section start so the next
// search wraps around. Without fromKept the search starts at the section
// start.
FindResult SearchSection(const PE::CPortableExecutable& pe, uint32_t sectionStart,
                         uint32_t sectionEnd, uint32_t& findAddress, const char* source,
                         bool fromKept);

}  // namespace evo2
