/*
 * Finds an assembler instruction in a section by the text it prints. SearchSection assembles the
 * user's source at the search position and decodes the bytes back, so the search looks for the
 * decoder's canonical spelling. FindText then decodes at each byte offset of the section and
 * compares texts. FirstByteFilter::For builds, from the instruction tables, a 256-entry set of
 * opening bytes that could start a command with that text, and FindText skips the full decode at
 * any offset whose byte is not in the set.
 */
#include "evo2/editor/find.h"

#include <cstdio>
#include <cstring>

#include "engine/asm_encoder.h"
#include "engine/decoder.h"

namespace evo2 {

namespace {

constexpr uint8_t kPrefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3};

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Whether `text` begins with the word(s) `mnemonic`, followed by its end or a blank.
bool StartsWithMnemonic(const char* text, const char* mnemonic) {
    size_t i = 0;
    for (; mnemonic[i]; ++i)
        if (Upper(text[i]) != Upper(mnemonic[i])) return false;
    // After the whole mnemonic has matched, the next text character must end the word: "MOV EAX,1"
    // against "mov" stops at the blank and matches, while "MOVSB" fails on 'S'. A text shorter
    // than the mnemonic fails on its terminator before anything past it is read.
    return text[i] == 0 || text[i] == ' ';
}

// Whether the row can print a text beginning as `text` does, in any operand
// or address size.
bool RowSpells(const x86::InstructionTemplate& row, const char* text) {
    char name[32];
    for (int size : {1, 2, 4}) {
        for (int suffixMode : {0, 1, 2}) {
            // Nine spellings are tried, three sizes by three suffix modes, and the first one the
            // text starts with accepts the row.
            x86::MnemonicSpelling(row.mnemonic, size, suffixMode, name);
            if (StartsWithMnemonic(text, name)) return true;
        }
    }
    return false;
}

}  // namespace

FirstByteFilter FirstByteFilter::All() {
    FirstByteFilter filter;
    filter.allowed_.fill(true);
    return filter;
}

FirstByteFilter FirstByteFilter::For(const char* text, x86::Dialect dialect) {
    // A locked command's text begins with LOCK, its first byte is a prefix.
    const char* unlocked = std::strncmp(text, "LOCK ", 5) == 0 ? text + 5 : text;
    FirstByteFilter filter;
    bool anyRow = false;
    auto allowRow = [&](const x86::InstructionTemplate& row) {
        if (!RowSpells(row, text) && !RowSpells(row, unlocked)) return;
        anyRow = true;
        const uint32_t mask = row.matchMask & 0xFF, code = row.matchCode & 0xFF;
        // Only the low bytes of match mask and code are used. A byte is allowed when it equals the
        // code on every masked bit, so mask 0xF8 with code 0x50 admits the eight bytes 0x50 to
        // 0x57.
        for (uint32_t b = 0; b < 256; ++b)
            if (((b ^ code) & mask) == 0) filter.allowed_[b] = true;
    };
    for (size_t r = 0; r < x86::kInstructionRows; ++r)
        if (x86::RowInDialect(r, dialect)) allowRow(x86::InstructionTable[r]);
    // The modern rows too (their mandatory prefixes are prefixes), so the
    // filter holds in either instruction set; VEX commands begin C4 or C5.
    for (const x86::ModernTemplate& modern : x86::ModernTable) allowRow(modern.row);
    for (const x86::VexTemplate& vex : x86::VexTable)
        if (StartsWithMnemonic(text, vex.mnemonic)) {
            anyRow = true;
            filter.allowed_[0xC4] = filter.allowed_[0xC5] = true;
        }
    if (!anyRow) return All();
    for (uint8_t prefix : kPrefixes) filter.allowed_[prefix] = true;
    return filter;
}

int FirstByteFilter::Count() const {
    int n = 0;
    for (bool allowed : allowed_) n += allowed;
    return n;
}

size_t FindText(std::span<const uint8_t> bytes, uint32_t base, size_t from, const char* text,
                const FirstByteFilter& filter) {
    x86::DecodedInstruction decoded;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    // Offsets are tried only while at least three bytes remain, so with 10 bytes the last offset
    // is 7. Each decode sees all bytes to the end and is addressed at base plus the offset, so
    // relative operands resolve against the true address.
    for (size_t i = from; i + 2 < size; ++i) {
        if (!filter[data[i]]) continue;
        const uint32_t length =
            x86::DecodeInstruction(data + i, static_cast<uint32_t>(size - i),
                                   base + static_cast<uint32_t>(i), decoded, x86::FullText);
        if (length != 0 && std::strcmp(decoded.text, text) == 0) return i;
    }
    return kNoHit;
}

namespace {

FindResult WithAddress(FindOutcome outcome, const char* text, uint32_t address) {
    char message[64];
    // The address is printed in upper-case hex without a prefix: 0x401000 gives "Found @ 401000".
    std::snprintf(message, sizeof message, "%s%X", text, address);
    return {outcome, message, address};
}

}  // namespace

FindResult SearchSection(const PE::CPortableExecutable& pe, uint32_t sectionStart,
                         uint32_t sectionEnd, uint32_t& findAddress, const char* source,
                         bool fromKept) {
    if (fromKept && findAddress == 0) return {};
    if (!fromKept) findAddress = sectionStart;
    x86::EncodedInstruction encoded;
    char error[x86::kAsmErrorTextSize];
    // The source is assembled at the search position and decoded back, so the compared text is the
    // decoder's spelling and not the user's typing.
    if (const char* failure = x86::AssembleShortest(source, findAddress, true, encoded, error))
        return {FindOutcome::AsmError, failure};
    x86::DecodedInstruction wanted;
    if (x86::DecodeInstruction(encoded.bytes, static_cast<uint32_t>(encoded.length), findAddress,
                               wanted, x86::FullText) == 0)
        return {FindOutcome::AssemblerError, "Assembler error"};
    if (findAddress >= sectionEnd) return {FindOutcome::CannotSearch, "Can not search from here."};
    const uint32_t n = sectionEnd - findAddress;
    if (n > 2) {
        std::span<const uint8_t> bytes = pe.BytesOfVa(findAddress);
        if (bytes.size() < n)
            return WithAddress(FindOutcome::NotReadable, "Memory not readable @ ", findAddress);
        const size_t offset = FindText(bytes.first(n), findAddress, 0, wanted.text,
                                       FirstByteFilter::For(wanted.text));
        if (offset != kNoHit) {
            findAddress += static_cast<uint32_t>(offset);
            FindResult found = WithAddress(FindOutcome::Found, "Found @ ", findAddress);
            // The kept position moves one byte past the hit, so the next continued search cannot
            // return the same address.
            findAddress += 1;
            return found;
        }
    }
    // Resetting to the section start makes the next continued search wrap around.
    findAddress = sectionStart;
    return {FindOutcome::NotFound, "Not found"};
}

}  // namespace evo2
