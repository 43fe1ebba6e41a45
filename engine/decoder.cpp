/*
 * Decodes one x86 command of 32-bit code into a DecodedInstruction and returns its length. Run
 * reads the prefixes (one per group) and finds a row in the classic tables, or for the modern set
 * tries VEX, EVEX and modern rows first. It then decodes up to three operand kinds in row order;
 * each adds the bytes it reads to hasModrm, hasSib, dispSize or immSize, and the length is pos + 1
 * plus those. Decoder is instantiated for LengthOnly (length and errors), Analysis (adding
 * constants, sizes and warnings) and FullText (adding text, hex dump and remark).
 * FindPrecedingInstruction decodes forward from a look-back point to find an earlier command
 * start.
 */
#include "decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace x86 {
namespace {

// Text fields hold at most 255 characters before the NUL: Put stops at this length and Finish
// writes the NUL at len, so the buffer needs 256 bytes.
constexpr int kTextLimit = 255;

// Text of one record field, bounded so it always stays NUL-terminated.
struct TextBuffer {
    // The result's text field, written from its start on each call.
    char* buf;
    int len = 0;
    // Set by the constructor only in FullText mode with LowerCase.
    bool lower = false;

    // Every piece the decoder writes is a name, keyword or number shorter
    // than this: while that much room is left, pieces go in unchecked.
    static constexpr int kPiece = 48;

    // Characters past the limit are dropped, so overlong text is cut short.
    void Put(char c) {
        if (len < kTextLimit) buf[len++] = c;
    }
    // The fast path copies without bounds checks when at least kPiece bytes remain, which holds
    // only if s is shorter than kPiece. Near the limit each character goes through the checked
    // Put. Example: at len 200, 200 + 48 = 248 is within 255, so the fast path runs.
    void Put(const char* s) {
        if (len + kPiece > kTextLimit) {
            while (*s) Put(*s++);
            return;
        }
        char* d = buf + len;
        while (*s) *d++ = *s++;
        len = int(d - buf);
    }
    // Names and keywords follow the lower-case switch; numbers never do.
    void Word(const char* s) {
        if (!lower) return Put(s);
        while (*s) Put(Lower(*s++));
    }
    // Up to the first comma of a name list ("JE,JZ").
    void FirstName(const char* s) {
        // Lower-case output or little room takes the checked path; both paths stop at the first
        // comma or the end.
        if (lower || len + kPiece > kTextLimit) {
            while (*s && *s != ',') Put(lower ? Lower(*s++) : *s++);
            return;
        }
        char* d = buf + len;
        while (*s && *s != ',') *d++ = *s++;
        len = int(d - buf);
    }
    void Hex(uint32_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // n is the count of hex digits: 0x1A3 has 9 significant bits, (9+3)/4 = 3 digits. value |
        // 1 gives 0 one digit and keeps __builtin_clz off zero. A leading A to F gets a 0, so 0xFF
        // prints "0FF".
        int n = (32 - __builtin_clz(value | 1) + 3) / 4;
        bool zero = ((value >> (4 * (n - 1))) & 0xF) > 9;  // a leading letter gets a 0
        // Up to nine characters are needed; with fewer than ten free, the digits come from
        // FormatHex and go through the checked Put, so truncation still applies.
        if (len + 10 > kTextLimit) {
            char digits[12];
            FormatHex(value, digits);
            for (const char* p = digits; *p;) Put(*p++);
            return;
        }
        char* d = buf + len;
        if (zero) *d++ = '0';
        for (int i = n - 1; i >= 0; --i) *d++ = kDigits[(value >> (4 * i)) & 0xF];
        len = int(d - buf);
    }
    // Pads to width with zeros and never adds a 0 before a letter; callers put it themselves. 0x1B
    // at width 3 prints "01B".
    void HexWidth(uint32_t value, int width) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        char digits[8];
        int n = 0;
        do {
            digits[n++] = kDigits[value & 0xF];
            value >>= 4;
        } while (value);
        for (int i = n; i < width; ++i) Put('0');
        while (n) Put(digits[--n]);
    }
    // MemoryText uses this so the size, segment and register names follow LowerCase while the
    // displacement written afterwards stays upper-case.
    void LowerFrom(int start) {
        for (int i = start; i < len; ++i) buf[i] = Lower(buf[i]);
    }
    void Finish() { buf[len] = 0; }
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
};

// Prefix group bits by byte; 0 for bytes that are not prefixes.
constexpr std::array<uint8_t, 256> kPrefixGroup = [] {
    // One bit per prefix group: segment 1, operand size 2, address size 4, LOCK 8, REP 16. F2 and
    // F3 share a bit, so F3 after F2 counts as a repeated prefix in Run.
    std::array<uint8_t, 256> groups{};
    for (uint8_t b : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65}) groups[b] = 1;
    groups[0x66] = 2;
    groups[0x67] = 4;
    groups[0xF0] = 8;
    groups[0xF2] = groups[0xF3] = 16;
    return groups;
}();

// The default covers F3: DuplicatePrefix passes the command's first byte, which Run has already
// taken as a prefix.
const char* PrefixName(uint8_t b) {
    switch (b) {
        case 0x26:
            return "ES";
        case 0x2E:
            return "CS";
        case 0x36:
            return "SS";
        case 0x3E:
            return "DS";
        case 0x64:
            return "FS";
        case 0x65:
            return "GS";
        case 0x66:
            return "DATASIZE";
        case 0x67:
            return "ADDRSIZE";
        case 0xF0:
            return "LOCK";
        case 0xF2:
            return "REPNE";
        default:
            return "REPE";
    }
}

// Operand kinds that ModrmOperand reads.
constexpr std::array<bool, 256> kModrmKinds = [] {
    // Relies on the order of the operand-kind enumeration: two contiguous ranges, with XmmField
    // left out of the second since it reads only the reg field, and four kinds outside both.
    // Operand routes these kinds to ModrmOperand with one test.
    std::array<bool, 256> kinds{};
    for (int k = RegMem; k <= MemFxState; ++k) kinds[k] = true;
    for (int k = MmxMem32; k <= MemOperand; ++k) kinds[k] = k != XmmField;
    kinds[XmmMem8] = kinds[MemVsib32] = kinds[MemVsib64] = kinds[RegRmOnly] = true;
    return kinds;
}();

// Display size, register size (0 = MMX) and memorySize of the ModRM kinds.
struct ModrmShape {
    int displaySize;
    int registerSize;  // 0: MMX register; 16: XMM register
    // A byte count, a MemSize constant for floating or float-pair data, or 0 where no single size
    // applies.
    uint32_t memorySize;
    bool memoryOnly;
};

// Everything one call needs; lives for the call only. Text work is compiled
// out of the modes that do not print.
template <DecodeMode Mode>
struct Decoder {
    // full gates all text work; being a constant, every if (!full) test is settled per
    // instantiation.
    static constexpr bool full = Mode == FullText;
    // LengthOnly needs the length and the error code, nothing else.
    static constexpr bool analysis = Mode != LengthOnly;
    const uint8_t* bytes;
    uint32_t available;
    DecodedInstruction& r;
    Dialect dialect;
    const DisplayOptions& opt;

    // The byte being decoded: the first opcode byte after the prefixes, then the last opcode byte
    // once a row is found, which is why every length adds one for it.
    uint32_t pos = 0;  // current byte
    // 4 by default, 2 after a 66 prefix, 1 for rows whose width bit selects bytes.
    int opSize = 4;
    int addrSize = 4;
    // -1 means no override; otherwise the Seg number of the override.
    int segment = -1;
    // The F2 or F3 byte or 0; a modern row that takes it as part of its opcode clears it.
    uint8_t rep = 0;
    bool lock = false;
    bool hasModrm = false;
    bool hasSib = false;
    // Bytes after the ModRM and SIB; Immediate places each new immediate behind all bytes counted
    // so far.
    uint32_t dispSize = 0;
    uint32_t immSize = 0;
    // Kept apart from r.errorCode so a hard error found later wins; Finish copies it only when
    // none was set.
    uint32_t softError = 0;
    bool is3dNow = false;
    bool modernRow = false;   // the row comes from the modern tables
    bool vexWideReg = false;  // VEX.L 1: XMM kinds of the reg field read YMM
    // 1: r/m XMM kinds read YMM; 2: XMM, smaller memory doubled; 3: XMM as it is.
    // One byte beside the flags above, so clearing them stays one store.
    uint8_t vexRm = 0;
    // Offset from the command's first byte of its first 32-bit constant, reported as relocOffset.
    int firstConst = -1;
    // Address that corresponds to pos; relative destinations are computed from it.
    uint32_t base = 0;  // base address of relative destinations
    const InstructionTemplate* row = nullptr;
    // Up to three opcode bytes, the first lowest; in the classic lookup the REP byte is shifted in
    // below them.
    uint32_t value = 0;
    // Tells Separator whether to write a space or a comma.
    int operandsWritten = 0;
    TextBuffer text;

    Decoder(const uint8_t* b, uint32_t n, DecodedInstruction& out, Dialect d,
            const DisplayOptions& o)
        : bytes(b),
          available(n),
          r(out),
          dialect(d),
          opt(o),
          text{out.text, 0, full && o.LowerCase != 0} {}

    uint32_t Remaining() const { return available - pos; }
    uint8_t Current() const { return bytes[pos]; }

    // Reads 1, 2 or 4 little-endian bytes that the caller has checked lie within available.
    uint32_t ReadLE(uint32_t at, int size) const {
        uint32_t v = bytes[at];
        if (size >= 2) v |= uint32_t(bytes[at + 1]) << 8;
        if (size == 4) v |= uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        return v;
    }

    void Fail(uint32_t code) {
        if (!r.errorCode) r.errorCode = code;
    }
    void Soft(uint32_t code) {
        if (!softError) softError = code;
    }
    // Every 32-bit constant adds 4 to relocSize; the offset of the first is kept.
    void Constant32(uint32_t at) {
        if (firstConst < 0) firstConst = int(at);
        r.relocSize += 4;
    }
    // Zero is noted only while decoding has not failed.
    void NoteZero(uint32_t v) {
        if (v == 0 && !r.errorCode && !softError) r.hasZeroConstant = 1;
    }
    // Keeps the first non-zero immediate; a zero lets a later operand's value take its place.
    void NoteImmediate(uint32_t v) {
        NoteZero(v);
        if (!r.immediateConstant) r.immediateConstant = v;
    }

    uint32_t Run();
    uint32_t DuplicatePrefix(uint8_t first, int prefixes);
    bool PaddedNop(uint32_t seen) const;
    // Inlined where they are called: the hot path of every mode (measured).
    [[gnu::always_inline]] inline void Lookup();
    bool ModernLookup(uint32_t plain);
    void ModernOrClassicLookup(uint32_t remaining);
    void RepPrefixWord(uint8_t extraRep);
    uint32_t Vex();
    uint32_t Evex();
    void VexRegister(int number, bool general);
    uint32_t SkipModrm();
    bool ModrmLength(uint8_t modrm);
    void Locate3dNowSuffix();
    void Operand(uint8_t kind);
    void Separator(uint8_t kind);
    void Register(int size, int number);
    [[gnu::noinline]] void ModrmOperand(uint8_t kind);
    [[gnu::always_inline]] inline bool MemoryOperand(uint8_t kind, int displaySize);
    void MemoryText(int displaySize, int defaultSegment, bool forceEs, const char* regs1,
                    const char* regs2, int scale, bool hasRegs, uint32_t disp);
    uint32_t Immediate(int size);
    void SignedNumber(uint32_t v);
    void Destination(uint32_t dest);
    void WriteMnemonic();
    [[gnu::always_inline]] inline void Remark();
    [[gnu::always_inline]] inline uint32_t Finish(uint32_t length);
    void Analyze(uint32_t remaining);
};

template <DecodeMode Mode>
void Decoder<Mode>::Register(int size, int number) {
    if (!full) return;
    const char* const* names = size == 1 ? Reg8Names : size == 2 ? Reg16Names : Reg32Names;
    text.Word(names[number]);
}

template <DecodeMode Mode>
void Decoder<Mode>::SignedNumber(uint32_t v) {
    // Small negative values print with a minus: 0xFFFFFFF0 shows as "-10", while 0xFFFF0000, below
    // -16384, prints unsigned as "0FFFF0000".
    int32_t s = int32_t(v);
    if (s >= -16384 && s <= -1) {
        text.Put('-');
        text.Hex(uint32_t(-s));
    } else {
        text.Hex(v);
    }
}

template <DecodeMode Mode>
void Decoder<Mode>::Destination(uint32_t dest) {
    // Evo2 prints the shortest hex form; the others print eight digits plus a 0 before a leading
    // letter: 0x401000 gives "00401000", 0xC0001000 gives "0C0001000".
    if (dialect == Dialect::Evo2) {
        text.Hex(dest);
        return;
    }
    if ((dest >> 28) > 9) text.Put('0');
    text.HexWidth(dest, 8);
}

template <DecodeMode Mode>
void Decoder<Mode>::WriteMnemonic() {
    // Most names are plain: the first of the list as it stands.
    if (row->mnemonic[0] != '&' && row->mnemonic[0] != '$' && !opt.TabAfterMnemonic)
        return text.FirstName(row->mnemonic);
    // A '&' name depends on the operand size, a '$' name on the address size; MnemonicSpelling
    // picks the spelling for that size and the suffix mode.
    char name[32];
    int size = row->mnemonic[0] == '$' ? addrSize : opSize;
    MnemonicSpelling(row->mnemonic, size, opt.SizeSuffixMode, name);
    if (opt.TabAfterMnemonic && std::strchr(name, ' ')) {
        // REP string rows: the padding goes after the prefix word.
        char* space = std::strchr(name, ' ');
        *space = 0;
        text.Word(name);
        // The prefix word gets at least one space, then padding to column 8.
        text.Put(' ');
        while (text.len < 8) text.Put(' ');
        text.Word(space + 1);
        return;
    }
    text.Word(name);
}

template <DecodeMode Mode>
void Decoder<Mode>::Separator(uint8_t kind) {
    // Implicit kinds print nothing and are not counted.
    if (!full || kind >= FirstImplicit) return;
    // One space after the mnemonic, then padding to column 8 when TabAfterMnemonic is on.
    if (operandsWritten++ == 0) {
        text.Put(' ');
        if (opt.TabAfterMnemonic)
            while (text.len < 8) text.Put(' ');
    } else {
        text.Put(',');
        if (opt.SpaceAfterComma) text.Put(' ');
    }
}

template <DecodeMode Mode>
uint32_t Decoder<Mode>::Immediate(int size) {
    // The immediate lies behind the opcode, ModRM, SIB, displacement and any earlier immediate, so
    // operands must be decoded in row order. The bound is checked in 64 bits so it cannot wrap; on
    // failure the result is 0 and immSize is unchanged.
    uint32_t at = pos + 1 + hasModrm + hasSib + dispSize + immSize;
    if (uint64_t(at) + uint32_t(size) > available) {
        Fail(CrossesBlockEnd);
        return 0;
    }
    immSize += uint32_t(size);
    // A 4-byte immediate enters the relocation fields.
    if (size == 4) Constant32(at);
    return ReadLE(at, size);
}

// Writes one memory operand: an optional size word, a segment when forced, requested or not the
// default, then the bracketed registers and displacement. IdealBrackets opens the bracket before
// the size and leaves out PTR. Sizes up to 10 use SizeNames, 16 and 32 the XMM and YMM words, any
// other a byte count: 28 gives "(28-BYTE) PTR ".
template <DecodeMode Mode>
void Decoder<Mode>::MemoryText(int displaySize, int defaultSegment, bool forceEs, const char* regs1,
                               const char* regs2, int scale, bool hasRegs, uint32_t disp) {
    int start = text.len;
    if (opt.IdealBrackets) text.Put('[');
    uint32_t cls = r.commandType & ClassMask;
    // MMX and 3DNow! classes and rows flagged TypeShowSize always show the size.
    if (opt.ShowMemorySize || cls == ClassMmx || cls == Class3dNow ||
        (r.commandType & TypeShowSize)) {
        if (displaySize <= 10) {
            text.Put(SizeNames[displaySize]);
        } else if (displaySize == 16 || displaySize == 32) {
            text.Put(displaySize == 16 ? "XMMWORD" : "YMMWORD");
            text.Put(opt.IdealBrackets ? " " : " PTR ");
        } else {
            text.Put('(');
            char digits[12];
            int n = 0;
            for (int v = displaySize; v; v /= 10) digits[n++] = char('0' + v % 10);
            while (n) text.Put(digits[--n]);
            text.Put("-BYTE) PTR ");
        }
        if (displaySize <= 10) text.Put(opt.IdealBrackets ? " " : " PTR ");
    }
    // String destinations always print "ES:" whatever the override.
    if (forceEs) {
        text.Put("ES:");
    } else {
        int inForce = segment >= 0 ? segment : defaultSegment;
        // An override equal to the default segment is hidden unless ShowDefaultSegment is set.
        if (opt.ShowDefaultSegment || inForce != defaultSegment) {
            text.Put(SegmentNames[inForce]);
            text.Put(':');
        }
    }
    if (!opt.IdealBrackets) text.Put('[');
    if (regs1) text.Put(regs1);
    if (regs2) {
        if (regs1) text.Put('+');
        text.Put(regs2);
        // An index without a base keeps its *1, so it reads back as an index
        // (EBP as a base would change the default segment).
        if (scale > 1 || !regs1) {
            text.Put('*');
            text.Put(char('0' + scale));
        }
    }
    if (opt.LowerCase) text.LowerFrom(start);
    // With registers, displacements from -16383 to -1 print with a minus, so 0xFFFFFFF8 reads
    // "-8"; larger ones get a plus. Without registers the full value prints, and an address of
    // zero prints "0".
    if (disp != 0) {
        if (!hasRegs) {
            text.Hex(disp);
        } else if (int32_t(disp) >= -16383 && int32_t(disp) <= -1) {
            text.Put('-');
            text.Hex(uint32_t(-int32_t(disp)));
        } else {
            text.Put('+');
            text.Hex(disp);
        }
    } else if (!hasRegs) {
        text.Put('0');
    }
    text.Put(']');
}

// Memory form of a ModRM operand. Returns false when a displacement or SIB
// byte lies beyond the available bytes.
template <DecodeMode Mode>
bool Decoder<Mode>::MemoryOperand(uint8_t kind, int displaySize) {
    // need counts bytes from the opcode, so it includes the opcode and ModRM bytes.
    uint8_t modrm = bytes[pos + 1];
    int mod = modrm >> 6, rm = modrm & 7;
    uint32_t need = 2, disp = 0;
    uint32_t dispAt = pos + 2;
    int defaultSegment = SegDS;
    const char* regs1 = nullptr;
    const char* regs2 = nullptr;
    int scale = 1;
    bool nearDest = kind == NearDest;

    // 16-bit addressing: mod 0 with rm 6 is a bare 16-bit address. Otherwise rm picks registers
    // and a default segment from Addressing16, and mod 1 or 2 adds an 8- or 16-bit displacement.
    // The 8-bit one is sign-extended and kept to 16 bits: F0 becomes 0xFFF0.
    if (addrSize == 2) {
        if (mod == 0 && rm == 6) {
            if (Remaining() < 4) return false;
            disp = ReadLE(dispAt, 2);
            dispSize = 2;
        } else {
            r.indexScale = 1;
            regs1 = Addressing16[rm].registers;
            defaultSegment = Addressing16[rm].defaultSegment;
            if (mod == 1) {
                if (Remaining() < 3) return false;
                disp = uint32_t(int32_t(int8_t(bytes[dispAt]))) & 0xFFFF;
                dispSize = 1;
            } else if (mod == 2) {
                if (Remaining() < 4) return false;
                disp = ReadLE(dispAt, 2);
                dispSize = 2;
            }
        }
        r.addressConstant = disp;
        // In 16-bit addressing zero is noted even when no displacement byte exists.
        if (disp == 0) r.hasZeroConstant = 1;
    } else {
        bool jumpTable = false;
        // A bare 32-bit address: opcode, ModRM and four bytes.
        if (mod == 0 && rm == 5) {
            need = 6;
        } else if (rm == 4) {
            if (Remaining() < 3) return false;
            hasSib = true;
            uint8_t sib = bytes[pos + 2];
            int sibBase = sib & 7, index = (sib >> 3) & 7;
            // A VSIB index is a vector register; 100 is XMM4, not "none".
            bool vsib = uint8_t(kind - MemVsib32) < 2;
            dispAt = pos + 3;
            // Base 5 with mod 0 means no base and a 32-bit displacement, seven bytes in all; an
            // index makes it a scaled table address.
            if (mod == 0 && sibBase == 5) {
                need = 7;
                if (index != 4) {
                    r.indexScale = 1;
                    jumpTable = nearDest;
                }
            } else {
                // With a base, the SIB form takes 3, 4 or 7 bytes for no, 8-bit or 32-bit
                // displacement; bases 4 and 5 default to SS.
                need = mod == 1 ? 4 : mod == 2 ? 7 : 3;
                jumpTable = nearDest && mod == 2;
                r.indexScale = 1;
                regs1 = Reg32Names[sibBase];
                defaultSegment = sibBase == 4 || sibBase == 5 ? SegSS : SegDS;
            }
            // Index 4 normally means none; a VSIB index is an XMM register, or YMM when vexRm is
            // 1.
            if (index != 4 || vsib) {
                scale = 1 << (sib >> 6);
                r.indexScale = uint32_t(scale);
                regs2 = (vsib ? vexRm == 1 ? YmmNames : XmmNames : Reg32Names)[index];
                // Only scales 1 and 4 keep a near indirect destination as a jump table.
                if (scale == 2 || scale == 8) jumpTable = false;
            }
        } else {
            // Without SIB, rm names the registers from Addressing32.
            need = mod == 1 ? 3 : mod == 2 ? 6 : 2;
            jumpTable = nearDest && mod == 2;
            r.indexScale = 1;
            regs1 = Addressing32[rm].registers;
            defaultSegment = Addressing32[rm].defaultSegment;
        }
        if (Remaining() < need) return false;
        if (need == 6 || need == 7) {
            disp = ReadLE(dispAt, 4);
            dispSize = 4;
            Constant32(dispAt);
        } else if (mod == 1) {
            disp = uint32_t(int32_t(int8_t(bytes[dispAt])));
            dispSize = 1;
        }
        // A near indirect destination through a 32-bit displacement reports it as a jump-table
        // base.
        if (jumpTable) r.jumpTableBase = disp;
        r.addressConstant = disp;
        if (dispSize && disp == 0) r.hasZeroConstant = 1;
    }
    if (full)
        MemoryText(displaySize, defaultSegment, false, regs1, regs2, scale, regs1 || regs2, disp);
    return true;
}

// vexRm: see Decoder::vexRm; only the XMM kinds read it.
[[gnu::always_inline]] constexpr ModrmShape ShapeOf(uint8_t kind, int opSize, uint8_t vexRm) {
    // A source of half the width (VEX.L 1) reads twice the memory.
    auto xmm = [vexRm](int size) -> ModrmShape {
        if (vexRm == 2) size *= 2;
        return {size, 16, uint32_t(size), false};
    };
    // Maps a ModRM kind to its display size, register size for the register form, reported memory
    // size and whether only memory is allowed. Under vexRm 1 the full XMM kinds become YMM; under
    // vexRm 2 the smaller XMM kinds read twice the bytes, so XmmMem64 reports 16. MemFarPtr shows
    // 6 bytes at 32-bit operand size and 4 at 16, but reports 6 or 0.
    switch (kind) {
        case RegMem:
        case RegRmOnly:
            return {opSize, opSize, uint32_t(opSize), false};
        case RegMem8:
            return {1, 1, 1, false};
        case RegMem16:
            return {2, 2, 2, false};
        case RegMem32:
        case Reg32Only:
            return {4, 4, 4, false};
        case MmxMem:
        case MmxRegOnly:
            return {8, 0, 8, false};
        case Mmx3dMem:
        case Mmx3dRegOnly:
            return {8, 0, MemSizeFloatPair, false};
        case MmxMem32:
            return {4, 0, 4, false};
        case XmmMem:
        case XmmRegOnly:
            if (vexRm == 1) return {32, 32, 32, false};
            return {16, 16, 16, false};
        case XmmMem64:
            return xmm(8);
        case XmmMem32:
            return xmm(4);
        case XmmMem16:
            return xmm(2);
        case XmmMem8:
            return xmm(1);
        case Mem128:  // YMM-sized under VEX.L 1 (VMOVNTPS, VLDDQU)
            if (vexRm == 1) return {32, opSize, 32, true};
            return {16, opSize, 16, true};
        case MemVsib32:
            return {4, opSize, 4, true};
        case MemVsib64:
            return {8, opSize, 8, true};
        case Mem8:
            return {1, opSize, 1, true};
        case Reg32Mem8:
            return {1, 4, 1, false};
        case Reg32Mem16:
            return {2, 4, 2, false};
        case MemOperand:
            return {opSize, opSize, uint32_t(opSize), true};
        case NearDest:
            return {opSize, opSize, opSize == 2 ? 0u : 4u, false};
        case MemAny:
            return {opSize, opSize, 0, true};
        case MemFarPtr:
        case MemFarDest:
            return {opSize + 2, opSize, opSize == 4 ? 6u : 0u, true};
        case Mem6:
            return {6, opSize, 6, true};
        case MemBounds:
            return {opSize * 2, opSize, 0, true};
        case MemInt16:
        case Mem16:
            return {2, opSize, 2, true};
        case MemInt32:
            return {4, opSize, 4, true};
        case Mem64:
            return {8, opSize, 8, true};
        case MemBcd:
            return {10, opSize, 10, true};
        case MemFloat32:
            return {4, opSize, MemSizeFloat32, true};
        case MemFloat64:
            return {8, opSize, MemSizeFloat64, true};
        case MemFloat80:
            return {10, opSize, MemSizeFloat80, true};
        case MemFpuEnv:
            return {28, opSize, 0, true};
        case MemFpuState:
            return {108, opSize, 0, true};
        default:
            return {512, opSize, 0, true};  // MemFxState
    }
}

// Memory-only and register-only ModRM kinds: their other form is a soft error.
constexpr std::array<uint8_t, 256> kModrmForms = [] {
    // memoryOnly in ShapeOf does not depend on the operand size or vexRm passed here, so one table
    // serves every call; LengthOnly uses it instead of ShapeOf.
    std::array<uint8_t, 256> forms{};  // 1: memory only, 2: register only
    for (int k = 0; k < 256; ++k)
        if (kModrmKinds[size_t(k)] && ShapeOf(uint8_t(k), 4, 0).memoryOnly) forms[size_t(k)] = 1;
    for (uint8_t k : {Reg32Only, MmxRegOnly, Mmx3dRegOnly, XmmRegOnly, RegRmOnly}) forms[k] = 2;
    return forms;
}();

template <DecodeMode Mode>
void Decoder<Mode>::ModrmOperand(uint8_t kind) {
    // Needs the opcode and ModRM bytes.
    if (Remaining() < 2) {
        Fail(CrossesBlockEnd);
        return;
    }
    hasModrm = true;
    // LengthOnly decides only the form and, for memory, the SIB and displacement length.
    if constexpr (Mode == LengthOnly) {
        // The length and the soft errors only.
        uint8_t modrm = bytes[pos + 1];
        // mod 3, the register form, adds no bytes.
        if (modrm >= 0xC0) {
            if (kModrmForms[kind] == 1) Soft(RegisterNotAllowed);
            return;
        }
        if (kModrmForms[kind] == 2) Soft(MemoryNotAllowed);
        if (!ModrmLength(modrm)) Fail(CrossesBlockEnd);
        return;
    }
    ModrmShape shape = ShapeOf(kind, opSize, vexRm);
    // Ideal syntax shows a bounds operand at the operand size rather than twice it.
    if (kind == MemBounds && opt.IdealBrackets) shape.displaySize = opSize;
    if (kind == MemFarPtr) r.warningFlags |= WarnSegmentChange;
    if (kind == MemFarDest) {
        r.warningFlags |= WarnFarTransfer;
        if (full) text.Word("FAR ");
    }
    if (kind == NearDest && full && opt.ShowNear) text.Word("NEAR ");
    uint8_t modrm = bytes[pos + 1];
    if (modrm >= 0xC0) {
        if (shape.memoryOnly) Soft(RegisterNotAllowed);
        if (!full) return;
        // Register size 0 names MMX, 16 XMM, 32 YMM, any other a general register of that size;
        // the r/m bits give the number.
        if (shape.registerSize == 0) {
            text.Word(MmxNames[modrm & 7]);
        } else if (shape.registerSize >= 16) {
            text.Word((shape.registerSize == 16 ? XmmNames : YmmNames)[modrm & 7]);
        } else {
            Register(shape.registerSize, modrm & 7);
        }
        return;
    }
    // Register-only kinds with a memory ModRM are a soft error but still decode the address, so
    // the length stays right.
    if (kind == Reg32Only || kind == MmxRegOnly || kind == Mmx3dRegOnly || kind == XmmRegOnly ||
        kind == RegRmOnly)
        Soft(MemoryNotAllowed);
    if (!MemoryOperand(kind, shape.displaySize)) {
        Fail(CrossesBlockEnd);
        return;
    }
    // Only memory forms report a memory size.
    r.memorySize = shape.memorySize;
}

template <DecodeMode Mode>
void Decoder<Mode>::Operand(uint8_t kind) {
    // Separator comes first so the comma precedes any text, FAR or NEAR included.
    Separator(kind);
    // The ModRM kinds, a third of all operands, by one test before the rest.
    if (kModrmKinds[kind]) return ModrmOperand(kind);
    switch (kind) {
        case RegField:
        case Reg32Field:
        case MmxField:
        case Mmx3dField:
        // These read bits 3 to 5 of the ModRM byte and claim that byte for the length even if no
        // r/m operand follows.
        case XmmField: {
            if (Remaining() < 2) return Fail(CrossesBlockEnd);
            hasModrm = true;
            int reg = (bytes[pos + 1] >> 3) & 7;
            if (!full) return;
            if (kind == RegField) return Register(opSize, reg);
            if (kind == Reg32Field) return Register(4, reg);
            return text.Word(
                (kind == XmmField ? (vexWideReg ? YmmNames : XmmNames) : MmxNames)[reg]);
        }
        // The r/m bits name a 32-bit register whatever mod says.
        case Reg32Always:
            if (Remaining() < 2) return Fail(CrossesBlockEnd);
            hasModrm = true;
            return Register(4, bytes[pos + 1] & 7);
        // The low three opcode bits select the register.
        case RegInOpcode:
            return Register(opSize, Current() & 7);
        case Accumulator:
            return Register(opSize, 0);
        case AxOnly:
            return Register(2, 0);
        case DxPort:
            return Register(2, 2);
        case ClCount:
            return Register(1, 1);
        case FpuTop:
        // FpuInOpcode takes its index from the low three bits of the last opcode byte.
        case FpuInOpcode:
            if (full) {
                text.Word("ST(");
                text.Put(char('0' + (kind == FpuTop ? 0 : Current() & 7)));
                text.Put(')');
            }
            return;
        // Only FullText fills these fields, as the operands add no bytes.
        case StringSource:
        case StringDest:
        case XlatTable: {
            if (!full) return;
            int size = kind == XlatTable ? 1 : opSize;
            r.memorySize = uint32_t(size);
            r.indexScale = 1;
            bool wide = addrSize == 4;
            const char* regs = kind == StringSource ? (wide ? "ESI" : "SI")
                               : kind == StringDest ? (wide ? "EDI" : "DI")
                                                    : (wide ? "EBX+AL" : "BX+AL");
            return MemoryText(size, SegDS, kind == StringDest, regs, nullptr, 1, true, 0);
        }
        case Imm:
        case ImmUnsigned: {
            uint32_t v;
            // A sign-extend row with bit 1 of its opcode set takes one byte and extends it: FE
            // becomes 0xFFFE at 16 bits and 0xFFFFFFFE at 32.
            if ((row->encodingFlags & FlagSignExtend) && (Current() & 2)) {
                v = uint32_t(int32_t(int8_t(Immediate(1))));
                if (opSize == 2) v &= 0xFFFF;
                if (opSize == 1) v &= 0xFF;
            } else {
                v = Immediate(opSize);
            }
            NoteImmediate(v);
            if (!full || r.errorCode) return;
            // A word push names its size: PUSH 0FFFF alone is a dword push.
            if (opSize == 2 && (row->commandType & ClassMask) == ClassPush) text.Word("WORD ");
            kind == Imm ? SignedNumber(v) : text.Hex(v);
            return;
        }
        // Four bytes behind everything read so far, like an immediate, but not a relocatable
        // constant.
        case VxdService: {
            uint32_t at = pos + 1 + hasModrm + hasSib + dispSize + immSize;
            if (uint64_t(at) + 4 > available) return Fail(CrossesBlockEnd);
            immSize += 4;
            uint32_t v = ReadLE(at, 4);
            NoteImmediate(v);
            if (full) SignedNumber(v);
            return;
        }
        case Imm8Signed: {
            // 0x80 becomes 0xFFFFFF80 and prints "-80"; at 16 bits it is cut to 0xFF80.
            uint32_t v = uint32_t(int32_t(int8_t(Immediate(1))));
            if (opSize == 2) v &= 0xFFFF;
            NoteImmediate(v);
            if (full && !r.errorCode) SignedNumber(v);
            return;
        }
        case ConstOne:
            // The implicit count of 1 is recorded only if no immediate was noted before.
            r.immediateConstant = r.immediateConstant ? r.immediateConstant : 1;
            if (full) text.Put('1');
            return;
        case ShiftCount:
        case Imm8: {
            uint32_t v = Immediate(1);
            if (r.errorCode) return;
            NoteImmediate(v);
            // A count of 0, or of 32 or more (any of the top three bits set), is flagged: 0x20
            // warns, 0x1F does not.
            if (kind == ShiftCount && (v == 0 || (v & 0xE0))) {
                r.warningFlags |= WarnShiftRange;
                r.commandType |= TypeRare;
            }
            if (full) kind == ShiftCount ? text.Hex(v) : SignedNumber(v);
            return;
        }
        case Imm16: {
            uint32_t v = Immediate(2);
            if (r.errorCode) return;
            NoteImmediate(v);
            // Tests the first non-zero immediate, not necessarily v: 6 warns, 8 does not.
            if (r.immediateConstant & 3) r.warningFlags |= WarnStackAlign;
            if (full) text.Hex(v);
            return;
        }
        case AbsAddress: {
            // An address of address-size bytes follows the opcode with no ModRM and counts as a
            // displacement.
            if (Remaining() < uint32_t(addrSize) + 1) return Fail(CrossesBlockEnd);
            uint32_t v = ReadLE(pos + 1, addrSize);
            if (addrSize == 4) Constant32(pos + 1);
            dispSize = uint32_t(addrSize);
            r.memorySize = uint32_t(opSize);
            r.addressConstant = v;
            NoteZero(v);
            if (full) MemoryText(opSize, SegDS, false, nullptr, nullptr, 1, false, v);
            return;
        }
        case JumpShort:
        case JumpNear: {
            int size = kind == JumpShort ? 1 : opSize;
            if (Remaining() < uint32_t(size) + 1) return Fail(CrossesBlockEnd);
            uint32_t raw = ReadLE(pos + 1, size);
            int32_t offset = size == 1 ? int8_t(raw) : size == 2 ? int16_t(raw) : int32_t(raw);
            // base is the address of the last opcode byte, so base + 1 + size is the address after
            // the command: at base 0x401000, short offset 0x10 gives 0x401012. A 16-bit operand
            // size wraps the target to 16 bits.
            uint32_t dest = base + 1 + uint32_t(size) + uint32_t(offset);
            if (opSize == 2) dest &= 0xFFFF;
            dispSize = uint32_t(size);
            r.jumpTarget = dest;
            NoteZero(dest);
            if (full) {
                if (kind == JumpShort) text.Word("SHORT ");
                Destination(dest);
            }
            return;
        }
        case FarPointer: {
            // The offset has the operand size (16:16 after a 66 prefix), as
            // the processor reads it; the address size does not apply.
            if (Remaining() < uint32_t(opSize) + 3) return Fail(CrossesBlockEnd);
            uint32_t offset = ReadLE(pos + 1, opSize);
            uint32_t selector = ReadLE(pos + 1 + uint32_t(opSize), 2);
            dispSize = uint32_t(opSize);
            immSize = 2;
            r.jumpTarget = offset;
            NoteZero(offset);
            NoteImmediate(selector);
            r.warningFlags |= WarnFarTransfer;
            if (full) {
                // A 16:16 pointer names its size, as a word push does.
                text.Word(opSize == 2 ? "FAR WORD " : "FAR ");
                // Example: selector 0x1B and offset 0x401000 print "001B 00401000".
                text.Put('0');
                text.HexWidth(selector, 3);
                text.Put(" 0");
                text.HexWidth(offset, 7);
            }
            return;
        }
        case SegField:
        case SegInOpcode: {
            int seg;
            if (kind == SegField) {
                if (Remaining() < 2) return Fail(CrossesBlockEnd);
                hasModrm = true;
                seg = (bytes[pos + 1] >> 3) & 7;
            } else {
                // Bits 3 to 5 of the opcode name the segment register.
                seg = (Current() >> 3) & 7;
                if ((row->commandType & ClassMask) == ClassPop) r.warningFlags |= WarnSegmentChange;
            }
            // Numbers 6 and 7 name no segment register: a soft error.
            if (seg > 5) Soft(UndefinedSegment);
            if (full) text.Word(SegmentNames[seg]);
            return;
        }
        case ControlReg:
        case DebugReg: {
            if (Remaining() < 2) return Fail(CrossesBlockEnd);
            uint8_t modrm = bytes[pos + 1];
            // Classic rows refuse a memory ModRM here; modern rows accept any mod and read the
            // register.
            if (modrm < 0xC0 && !modernRow) return Fail(MemoryNotAllowed);
            hasModrm = true;
            if (full) text.Word((kind == ControlReg ? ControlNames : DebugNames)[(modrm >> 3) & 7]);
            return;
        }
        case ImplicitFarReturn:
            r.warningFlags |= WarnFarTransfer;
            return;
        case ImplicitAccumulator:
        case ImplicitCounter:
            // These only check that the operand size is 1, 2 or 4.
            if (opSize != 1 && opSize != 2 && opSize != 4) Fail(Internal);
            return;
        case ImplicitReturn:
        case ImplicitAh:
        case ImplicitFlags:
        case ImplicitSt0:
        case ImplicitSt1:
        case ImplicitEdi:
        case ImplicitXmm0:
            return;
        default:
            return Fail(Internal);
    }
}

// 3DNow! commands share opcode 0F 0F and differ by a suffix byte after the ModRM operand. Called
// from Lookup while pos is still at the first 0F, it finds where the suffix lies. It is at offset
// 3 after a register ModRM, otherwise past the SIB and displacement: a bare disp32 gives 7, mod 2
// with SIB gives 8. From the matched row on it then searches for one whose matchCode bits 16 to 23
// equal the suffix; no match leaves row null.
template <DecodeMode Mode>
void Decoder<Mode>::Locate3dNowSuffix() {
    is3dNow = true;
    uint32_t count = Remaining();  // from the first opcode byte
    if (count < 3) return Fail(CrossesBlockEnd);
    uint8_t modrm = bytes[pos + 2];
    int mod = modrm >> 6, rm = modrm & 7;
    uint32_t offset;
    if (mod == 3) {
        offset = 3;
    } else if (addrSize == 2) {
        offset = mod == 0 && rm == 6 ? 5 : 3 + uint32_t(mod);
    } else if (mod == 0 && rm == 5) {
        offset = 7;
    } else if (rm == 4) {
        if (count < 4) return Fail(CrossesBlockEnd);
        offset = mod == 0 ? ((bytes[pos + 3] & 7) == 5 ? 8 : 4) : mod == 1 ? 5 : 8;
    } else {
        offset = mod == 0 ? 3 : mod == 1 ? 4 : 7;
    }
    if (offset >= count) return Fail(CrossesBlockEnd);
    uint8_t suffix = bytes[pos + offset];
    size_t found = FindRow(value, dialect, size_t(row - InstructionTable),
                           [suffix](const InstructionTemplate& candidate) {
                               return ((candidate.matchCode >> 16) & 0xFF) == suffix;
                           });
    row = found < kInstructionRows ? &InstructionTable[found] : nullptr;
}

// With the VxD option, bytes CD 20 (INT 20h) select the VxD call row. DirectRow is tried first; a
// result at or beyond kInstructionRows means no row, and FindRow then searches the table with a
// filter.
template <DecodeMode Mode>
void Decoder<Mode>::Lookup() {
    if (opt.DecodeVxdCalls && (value & 0xFFFF) == 0x20CD) {
        row = &VxdCallRow;
        return;
    }
    // Short string forms are not meaningful for 16-bit operands (the short
    // rows carry no size of their own), so those keep the long form.
    bool skipStrings = full && opt.ShortStringForms && opSize == 4;
    if (!skipStrings) {
        size_t direct = DirectRow(value, dialect);
        if (direct < kInstructionRows) {
            row = &InstructionTable[direct];
            if ((row->commandType & ClassMask) == Class3dNow) Locate3dNowSuffix();
            return;
        }
    }
    // The filter rejects rows with string operands only when short string forms were asked for.
    size_t found = FindRow(value, dialect, 0, [skipStrings](const InstructionTemplate& candidate) {
        return !skipStrings ||
               (candidate.operand1 != StringSource && candidate.operand1 != StringDest &&
                candidate.operand2 != StringSource && candidate.operand2 != StringDest);
    });
    if (found < kInstructionRows) {
        row = &InstructionTable[found];
        if ((row->commandType & ClassMask) == Class3dNow) Locate3dNowSuffix();
    }
}

template <DecodeMode Mode>
bool Decoder<Mode>::ModernLookup(uint32_t plain) {
    // ModernFirstBytes rejects most first bytes before any search.
    if (!ModernFirstBytes[plain & 0xFF]) return false;
    const ModernTemplate* m = FindModernRow(plain, opSize == 2, rep);
    if (!m) return false;
    row = &m->row;
    modernRow = true;
    value = plain;
    // A row that takes 66, F2 or F3 as part of its opcode removes that prefix's other effect: the
    // operand size returns to 4, and rep is cleared so it is neither shown nor shifted into value.
    if (m->prefix == Prefix66) opSize = 4;  // the 66 selects the command
    if (m->prefix == PrefixF2 || m->prefix == PrefixF3) rep = 0;
    return true;
}

// Modern rows first (a 66-prefixed MMX opcode is an SSE2 command), then the
// classic table; a REP or REPNE that neither knows is read as the processor
// reads it: a prefix of no effect before the command.
template <DecodeMode Mode>
[[gnu::noinline]] void Decoder<Mode>::ModernOrClassicLookup(uint32_t remaining) {
    // The modern rows see a fourth byte (0F 38 xx ModRM).
    uint32_t plain = value | (remaining >= 4 ? uint32_t(bytes[pos + 3]) << 24 : 0);
    // For F3 A4 the value becomes ...A4F3: the prefix lowest, the opcode bytes above it.
    if (rep) value = value << 8 | rep;
    if (ModernLookup(plain)) return;
    Lookup();
    if (row || !rep) return;
    // Retry with the opcode bytes alone; a row found this way gets the prefix word written before
    // its mnemonic.
    uint8_t extraRep = rep;
    rep = 0;
    value = plain & 0xFFFFFF;
    if (!ModernLookup(plain)) Lookup();
    if (row) RepPrefixWord(extraRep);
}

// F2 before a near branch is the BND prefix; any other unused REP or REPNE
// is shown as typed and remarked as superfluous.
template <DecodeMode Mode>
[[gnu::noinline]] void Decoder<Mode>::RepPrefixWord(uint8_t extraRep) {
    uint32_t cls = row->commandType & ClassMask;
    // A branch qualifies only if it is not a loop or address-size-named row and its operand is a
    // relative, near indirect or implicit return destination.
    bool branch =
        (cls == ClassJump || cls == ClassCondJump || cls == ClassCall || cls == ClassReturn) &&
        row->encodingFlags != FlagLoop && row->mnemonic[0] != '$' &&
        (row->operand1 == JumpShort || row->operand1 == JumpNear || row->operand1 == NearDest ||
         row->operand1 == ImplicitReturn || row->operand2 == ImplicitReturn);
    if (extraRep == 0xF2 && branch) {
        if (full) text.Word("BND ");
        return;
    }
    r.warningFlags |= WarnExtraPrefix;
    if (full) text.Word(extraRep == 0xF3 ? "REP " : "REPNE ");
}

// SIB byte and displacement of a memory ModRM; false when they cross the end.
template <DecodeMode Mode>
bool Decoder<Mode>::ModrmLength(uint8_t modrm) {
    // LengthOnly counterpart of MemoryOperand, setting only hasSib and dispSize. In 16-bit
    // addressing the displacement size is mod itself (1 or 2), or 2 for mod 0 with rm 6.
    int mod = modrm >> 6, rm = modrm & 7;
    uint32_t need;
    if (addrSize == 2) {
        dispSize = mod == 0 ? (rm == 6 ? 2 : 0) : uint32_t(mod);
        need = 2 + dispSize;
    } else if (rm == 4) {
        if (Remaining() < 3) return false;
        hasSib = true;
        bool noBase = mod == 0 && (bytes[pos + 2] & 7) == 5;
        dispSize = mod == 1 ? 1 : (mod == 2 || noBase) ? 4 : 0;
        need = 3 + dispSize;
    } else {
        dispSize = mod == 1 ? 1 : (mod == 2 || (mod == 0 && rm == 5)) ? 4 : 0;
        need = 2 + dispSize;
    }
    return Remaining() >= need;
}

// Length of the ModRM part (ModRM, SIB, displacement) of the command whose
// opcode is at pos; 0 when it crosses the end. Used where no row describes
// the operands, so the length stays exact.
template <DecodeMode Mode>
uint32_t Decoder<Mode>::SkipModrm() {
    // A register ModRM adds no bytes. For memory, MemoryOperand does the counting and restoring
    // len drops any text it wrote; callers then read hasModrm, hasSib and dispSize.
    if (Remaining() < 2) return 0;
    hasModrm = true;
    if (bytes[pos + 1] >= 0xC0) return 1;
    int saved = text.len;
    bool fits = MemoryOperand(XmmMem, 16);
    text.len = saved;
    return fits ? 1 : 0;
}

template <DecodeMode Mode>
void Decoder<Mode>::VexRegister(int number, bool general) {
    if (!full) return;
    // General-register VEX operands are 32-bit; others are XMM or YMM by vexWideReg.
    if (general) return Register(4, number);
    text.Word((vexWideReg ? YmmNames : XmmNames)[number]);
}

// VEX: C5 R.vvvv.L.pp or C4 R.X.B.map W.vvvv.L.pp, then opcode, ModRM,
// and an immediate in map 0F 3A and for the 0F opcodes that take one.
template <DecodeMode Mode>
[[gnu::noinline]] uint32_t Decoder<Mode>::Vex() {
    // Decodes a VEX command from its own row table, writing the vvvv register at the row's chosen
    // place among the operands.
    bool three = Current() == 0xC4;
    uint32_t vexLength = three ? 3 : 2;
    r.commandType = ClassMmx;
    // LOCK, 66, F2 and F3 before VEX raise #UD: remarked as before other commands.
    if (analysis && (lock || opSize == 2 || rep)) {
        r.warningFlags |= lock ? WarnLock : WarnExtraPrefix;
        r.commandType |= TypeRare;
    }
    if (Remaining() < vexLength + 1) {
        Fail(CrossesBlockEnd);
        if (full) {
            text.len = 0;
            text.Put("???");
            text.Finish();
        }
        return Finish(available);
    }
    // In the last VEX byte, bit 7 is W (three-byte form only) and bits 3 to 6 the inverted vvvv,
    // of which bits 3 to 5 are used. Bit 2 is L and bits 0 and 1 the implied prefix; the two-byte
    // form implies map 1.
    uint8_t b1 = bytes[pos + 1], last = bytes[pos + vexLength - 1];
    int map = three ? b1 & 0x1F : 1;
    int w = three ? last >> 7 : 0;
    int vvvv = (~last >> 3) & 7;
    int l = (last >> 2) & 1;
    static constexpr uint8_t kPrefixOfPp[4] = {PrefixNone, Prefix66, PrefixF3, PrefixF2};
    uint8_t prefix = kPrefixOfPp[last & 3];
    // pos and base move to the opcode so the common length formula and relative destinations start
    // there.
    pos += vexLength;
    base += vexLength;
    uint8_t opcode = Current();
    // Map 1 opcode 77 has no ModRM byte.
    bool noModrm = map == 1 && opcode == 0x77;
    // A missing ModRM byte goes to the search as 0.
    uint8_t modrm = Remaining() >= 2 ? bytes[pos + 1] : 0;
    const VexTemplate* v = FindVexRow(prefix, uint8_t(map), opcode, modrm, w, l);
    // A gather needs a SIB byte: no register, no 16-bit addressing.
    if (v && uint8_t(v->operands[1] - MemVsib32) < 2 &&
        (modrm >= 0xC0 || (modrm & 7) != 4 || addrSize == 2))
        v = nullptr;
    uint32_t length;
    // Unknown commands still get an exact length: map 3, and map 1 opcodes 70 to 73, C2, C4, C5
    // and C6, carry one immediate byte.
    if (!v || map < 1 || map > 3) {
        bool imm = map == 3 || (map == 1 && ((opcode >= 0x70 && opcode <= 0x73) ||
                                             (opcode >= 0xC2 && opcode <= 0xC6 && opcode != 0xC3)));
        uint32_t fits = noModrm ? 1 : SkipModrm();
        length = pos + 1 + hasModrm + hasSib + dispSize + (imm ? 1 : 0);
        if (!fits || length > available) {
            Fail(CrossesBlockEnd);
            length = available;
        } else {
            Fail(UnknownCommand);
        }
        if (full) {
            text.len = 0;
            text.Put("???");
            text.Finish();
        }
        return Finish(length);
    }
    bool general = v->flags & VexGeneral;
    VexWidths widths = VexWidthsOf(v->flags, l);
    vexWideReg = widths.wideReg;
    vexRm = widths.rm;
    if (full) text.Word(v->mnemonic);
    int count = 0;
    while (count < 4 && v->operands[count]) ++count;
    auto vvvvOperand = [&] {
        Separator(XmmField);
        VexRegister(vvvv, general);
    };
    // With VexSecond a three-operand row prints the destination, then vvvv, then the source.
    if (v->vvvv == VexFirst) vvvvOperand();
    for (int i = 0; i < count && !r.errorCode; ++i) {
        Operand(v->operands[i]);
        if ((i == 0 && v->vvvv == VexSecond) || (i == 1 && v->vvvv == VexLast)) vvvvOperand();
    }
    // The fourth register comes from bits 4 to 6 of an immediate byte.
    if ((v->flags & VexIs4) && !r.errorCode) {
        uint32_t is4 = Immediate(1);
        if (!r.errorCode) {
            Separator(XmmField);
            VexRegister(int(is4 >> 4) & 7, false);
        }
    }
    // Opcode 77 of map 1 never counts a ModRM byte; every other VEX row owns one even when no
    // operand read it.
    if (noModrm) hasModrm = false;
    if (!r.errorCode && !noModrm && !hasModrm) {
        if (Remaining() < 2)
            Fail(CrossesBlockEnd);
        else
            hasModrm = true;
    }
    length = pos + 1 + hasModrm + hasSib + dispSize + immSize;
    if (r.errorCode || length > available) {
        // An error whose length fits is kept; an overrun always becomes CrossesBlockEnd, and the
        // length is cut to what is available.
        if (!r.errorCode || length > available) r.errorCode = CrossesBlockEnd;
        length = std::min(length, available);
        if (full) {
            text.len = 0;
            text.Put("???");
        }
    }
    if (analysis && firstConst >= 0) r.relocOffset = uint32_t(firstConst);
    if (full) text.Finish();
    return Finish(length);
}

// EVEX (AVX-512): 62 P0 P1 P2, opcode, ModRM; its commands are not in the
// tables, so it is an unknown command of the exact length.
template <DecodeMode Mode>
[[gnu::noinline]] uint32_t Decoder<Mode>::Evex() {
    // Only the length is worked out: the low three bits of the first payload byte give the map,
    // which decides as for VEX whether an immediate byte follows. pos skips the four prefix bytes
    // to the opcode. The result is always an error: UnknownCommand when the bytes fit,
    // CrossesBlockEnd otherwise.
    r.commandType = ClassMmx;
    uint32_t length = available;
    if (Remaining() >= 5) {
        int map = bytes[pos + 1] & 7;
        pos += 4;
        base += 4;
        uint8_t opcode = Current();
        bool imm = map == 3 || (map == 1 && ((opcode >= 0x70 && opcode <= 0x73) ||
                                             (opcode >= 0xC2 && opcode <= 0xC6 && opcode != 0xC3)));
        if (SkipModrm()) length = pos + 1 + hasModrm + hasSib + dispSize + (imm ? 1 : 0);
    }
    Fail(length <= available && hasModrm ? UnknownCommand : CrossesBlockEnd);
    length = std::min(length, available);
    if (full) {
        text.len = 0;
        text.Put("???");
        text.Finish();
    }
    return Finish(length);
}

// Indexed by error code; code 0 means no error and has empty text.
const char* const kErrorTexts[] = {
    "",
    "Unknown command",
    "Command crosses end of memory block",
    "Undefined segment register",
    "Illegal use of register",
    "Memory address not allowed",
    "Internal QUIVLEX error",
};

// Exactly one remark, the first that applies in this order; each Quiet option drops only its own
// line, so a later one can still show. A far-transfer flag on a class other than jump, call or
// return ends the search with no remark.
template <DecodeMode Mode>
void Decoder<Mode>::Remark() {
    char* out = r.remark;
    auto set = [out](const char* s) { std::strcpy(out, s); };
    uint32_t w = r.warningFlags;
    if (r.errorCode) return set(DecodeErrorText(r.errorCode));
    if ((w & WarnPrivileged) && !opt.QuietPrivileged) return set("Privileged command");
    if ((w & WarnIo) && !opt.QuietIo) return set("I/O command");
    if ((w & WarnFarTransfer) && !opt.QuietFarAndSegment) {
        switch (r.commandType & ClassMask) {
            case ClassJump:
                return set("Far jump");
            case ClassCall:
                return set("Far call");
            case ClassReturn:
                return set("Far return");
            default:
                return;
        }
    }
    if ((w & WarnSegmentChange) && !opt.QuietFarAndSegment)
        return set("Modification of segment register");
    if ((w & WarnShiftRange) && !opt.QuietShiftRange)
        return set("Shift constant out of range 1..31");
    if ((w & WarnExtraPrefix) && !opt.QuietExtraPrefix) return set("Superfluous prefix");
    if ((w & WarnLock) && !opt.QuietLock) return set("LOCK prefix");
    if ((w & WarnStackAlign) && !opt.QuietStackAlign) return set("Unaligned stack operation");
}

// Case-insensitive match of the first seven characters; a shorter text stops at its NUL, which
// matches no letter.
bool StartsWithVxdCall(const char* text) {
    const char* name = "vxdcall";
    for (int i = 0; i < 7; ++i)
        if (TextBuffer::Lower(text[i]) != name[i]) return false;
    return true;
}

void HexDump(const uint8_t* bytes, uint32_t length, char* out) {
    FormatHexBytes(bytes, length > 127 ? 127 : length, out);
}

template <DecodeMode Mode>
uint32_t Decoder<Mode>::Finish(uint32_t length) {
    // The first matching hazard row decides: type 1 flags a Win9x hazard unless ignored, and any
    // other match flags hazards only under LOCK.
    if (analysis) {
        for (const InstructionTemplate& hazard : HazardTable) {
            if (!RowMatches(hazard, value)) continue;
            if (hazard.commandType == 1) {
                if (!opt.IgnoreWin9xHazards) r.warningFlags |= WarnWin9xHazard;
            } else if (lock) {
                r.warningFlags |= WarnWin9xHazard | WarnCpuHazard;
            }
            break;
        }
    }
    // A soft error surfaces only if no hard error was set.
    if (softError && !r.errorCode) r.errorCode = softError;
    if (full) {
        HexDump(bytes, length, r.hexDump);
        Remark();
    }
    return length;
}

// Warnings and type flags that depend only on the prefixes and the first bytes.
template <DecodeMode Mode>
void Decoder<Mode>::Analyze(uint32_t remaining) {
    // FS and GS overrides and LOCK mark the command rare.
    if (segment == SegFS || segment == SegGS || lock) r.commandType |= TypeRare;
    if (row->encodingFlags == FlagPrivileged) r.warningFlags |= WarnPrivileged;
    if (row->encodingFlags == FlagIo) r.warningFlags |= WarnIo;
    if (lock) r.warningFlags |= WarnLock;
    if (remaining >= 1) {
        uint8_t b0 = bytes[pos];
        // Stack alignment check on the first opcode byte. 44 and 4C are INC and DEC ESP. 81 or 83
        // with ModRM C4 or EC add to or subtract from ESP, and they warn when the immediate's low
        // byte is not a multiple of 4: 83 EC 06 warns, 83 EC 08 does not.
        bool stack = b0 == 0x44 || b0 == 0x4C;
        if (!stack && remaining >= 3 && (b0 == 0x81 || b0 == 0x83)) {
            uint8_t b1 = bytes[pos + 1];
            stack = (b1 == 0xC4 || b1 == 0xEC) && (bytes[pos + 2] & 3);
        }
        if (stack) {
            r.warningFlags |= WarnStackAlign;
            r.commandType |= TypeRare;
        }
        // 8E loads a segment register.
        if (b0 == 0x8E) r.warningFlags |= WarnSegmentChange;
    }
}

// A repeated prefix group makes the first prefix a one-byte command of its own: 66 66 90 gives
// "PREFIX DATASIZE:" with length 1. FullText reports one prefix; the other modes report all
// prefixes read before the repeat. The text goes through Put, so it stays upper-case.
template <DecodeMode Mode>
uint32_t Decoder<Mode>::DuplicatePrefix(uint8_t first, int prefixes) {
    r.warningFlags |= WarnExtraPrefix;
    if (lock) r.warningFlags |= WarnLock;
    r.commandType = 0x08;
    r.prefixCount = uint32_t(prefixes);
    if (full) {
        r.prefixCount = 1;
        HexDump(bytes, 1, r.hexDump);
        text.Put("PREFIX ");
        text.Put(PrefixName(first));
        text.Put(':');
        text.Finish();
        if (!opt.QuietExtraPrefix) std::strcpy(r.remark, "Superfluous prefix");
    }
    return 1;
}

// Compilers pad with a multi-byte NOP behind repeated operand-size and
// segment prefixes (66 66 2E 0F 1F 84 ..): in the modern set they all
// belong to that one NOP, as the processor reads them.
template <DecodeMode Mode>
[[gnu::noinline]] bool Decoder<Mode>::PaddedNop(uint32_t seen) const {
    // Only segment and operand-size prefixes may have been seen. The scan skips every such prefix
    // and needs 0F 1F with at least one byte after it.
    if (opt.isa != InstructionSet::Modern || (seen & ~3u)) return false;
    uint32_t at = pos;
    while (at < available && (kPrefixGroup[bytes[at]] & 3)) ++at;
    return at + 2 < available && bytes[at] == 0x0F && bytes[at + 1] == 0x1F;
}

// Reads the prefixes, finds the row, sets the operand size from its width flags, decodes the
// operands and derives the length.
template <DecodeMode Mode>
uint32_t Decoder<Mode>::Run() {
    r.commandType = ClassBad;
    // Nothing to decode gives length 0.
    if (available == 0) {
        r.errorCode = CrossesBlockEnd;
        if (full) {
            r.hexDump[0] = 0;
            std::strcpy(r.text, "???");
        }
        return 0;
    }

    // Prefixes: one per group; a repeat ends the command as a lone prefix.
    uint32_t seen = 0;
    int prefixes = 0;
    while (pos < available) {
        uint8_t b = bytes[pos];
        uint8_t group = kPrefixGroup[b];
        if (!group) break;
        // The repeated byte need not equal the first: F2 after F3 also repeats.
        if ((seen & group) && !PaddedNop(seen)) return DuplicatePrefix(bytes[0], prefixes);
        seen |= group;
        switch (b) {
            case 0x26:
                segment = SegES;
                break;
            case 0x2E:
                segment = SegCS;
                break;
            case 0x36:
                segment = SegSS;
                break;
            case 0x3E:
                segment = SegDS;
                break;
            case 0x64:
                segment = SegFS;
                break;
            case 0x65:
                segment = SegGS;
                break;
            case 0x66:
                opSize = 2;
                break;
            case 0x67:
                addrSize = 2;
                break;
            case 0xF0:
                lock = true;
                break;
            default:
                rep = b;
                break;
        }
        ++pos;
        ++prefixes;
    }
    r.prefixCount = uint32_t(prefixes);
    // base is the address of the first opcode byte.
    base = r.address + uint32_t(prefixes);
    if (full && lock) text.Word("LOCK ");

    uint32_t remaining = Remaining();
    // One 4-byte load when at least four bytes remain; value keeps three: bytes 0F AF C1 give
    // 0xC1AF0F.
    if (std::endian::native == std::endian::little && remaining >= 4) {
        uint32_t four;  // one load; the fourth byte is not part of the value
        std::memcpy(&four, bytes + pos, 4);
        value = four & 0xFFFFFF;
    } else if (remaining == 3) {
        value = bytes[pos] | uint32_t(bytes[pos + 1]) << 8 | uint32_t(bytes[pos + 2]) << 16;
    } else {
        value = 0;
        for (uint32_t i = 0; i < remaining; ++i) value |= uint32_t(bytes[pos + i]) << (8 * i);
    }
    // The classic set pays one test for the modern one.
    if (opt.isa == InstructionSet::Modern) {
        // In 32-bit code C4, C5 and 62 with a register ModRM are VEX and EVEX.
        if (remaining >= 2 && (value & 0xC000) == 0xC000) {
            if (Current() == 0xC4 || Current() == 0xC5) return Vex();
            if (Current() == 0x62) return Evex();
        }
        // Most commands begin with a byte no modern row begins with.
        if (!rep && !ModernFirstBytes[value & 0xFF])
            Lookup();
        else
            ModernOrClassicLookup(remaining);
    } else {
        if (rep) value = value << 8 | rep;
        Lookup();
    }

    if (!row) {
        // A single remaining byte may begin a longer opcode, so the error is CrossesBlockEnd.
        Fail(remaining > 1 ? UnknownCommand : CrossesBlockEnd);
    } else {
        r.commandType = row->commandType;
        if (analysis) Analyze(remaining);
        // pos and base advance to the last opcode byte, no further than the data allows.
        if (row->opcodeLength > 1) {  // on to the last opcode byte
            uint32_t extra = row->opcodeLength - 1u, step = std::min(extra, Remaining());
            if (step < extra) Fail(CrossesBlockEnd);
            pos += step;
            base += step;
        }
        if (Remaining() == 0) Fail(CrossesBlockEnd);
        if (!r.errorCode) {
            uint8_t flags = row->encodingFlags, current = Current();
            // The width flags read the last opcode byte: FlagWidth gives byte operands when bit 0
            // is clear, FlagWidthBit3 when bit 3 is clear; FlagWord forces 16 bits.
            if (((flags & FlagWidth) && !(current & 1)) ||
                ((flags & FlagWidthBit3) && !(current & 8)))
                opSize = 1;
            else if (flags & FlagWord)
                opSize = 2;
        }
        if (full) WriteMnemonic();
        // Operands run in row order and stop at the first error, since each immediate's position
        // depends on what came before.
        if (row->operand1 && !r.errorCode) {
            Operand(row->operand1);
            if (row->operand2 && !r.errorCode) {
                Operand(row->operand2);
                if (row->operand3 && !r.errorCode) Operand(row->operand3);
            }
        }
        // A row that fixes the byte after its opcode (SFENCE, 0F AE F8) owns
        // that byte even though no operand reads it.
        int fixedByte = row->opcodeLength + (rep ? 1 : 0);  // a modern row leaves no rep
        if (!hasModrm && !r.errorCode && ((row->matchMask >> (8 * fixedByte)) & 0xFF)) {
            if (Remaining() < 2)
                Fail(CrossesBlockEnd);
            else
                hasModrm = true;
        }
        if (analysis) {
            if (firstConst >= 0) r.relocOffset = uint32_t(firstConst);
            // A segment override with no memory operand, and a 67 on a row not spelled by address
            // size, count as superfluous.
            bool addressPrefix = addrSize == 2 && row->mnemonic[0] != '$';
            if ((r.memorySize == 0 && segment >= 0) || addressPrefix) {
                r.warningFlags |= WarnExtraPrefix;
                r.commandType |= TypeRare;
            }
            if (addrSize == 2) r.commandType |= TypeRare;
        }
        // The 3DNow! suffix counts as a one-byte immediate; a row that already has one is
        // rejected.
        if (is3dNow && !r.errorCode) {
            if (immSize)
                Fail(UnknownCommand);
            else
                immSize = 1;
        }
    }

    uint32_t length;
    if (r.errorCode) {
        if (full) {
            text.len = 0;
            text.Put("???");
        }
        // On error at least one byte after the prefixes is consumed, two for an unknown command
        // starting with 0F or FF: two prefixes, then an unknown 0F xx, give length 4.
        if (r.errorCode == UnknownCommand && pos < available &&
            (bytes[pos] == 0x0F || bytes[pos] == 0xFF))
            ++pos;
        if (pos < available) ++pos;
        length = pos;
    } else {
        length = pos + 1 + hasModrm + hasSib + dispSize + immSize;
        if (length > available) {  // every operand checks its bytes; keep the bound regardless
            r.errorCode = CrossesBlockEnd;
            length = available;
            if (full) {
                text.len = 0;
                text.Put("???");
            }
        }
    }
    if (full) {
        text.Finish();
        // A VxD service number with bit 15 set renames the call; the seven-character word is
        // overwritten in place.
        if (row == &VxdCallRow && (r.immediateConstant & 0x8000) && StartsWithVxdCall(r.text))
            std::memcpy(r.text, opt.LowerCase ? "vxdjump" : "VxDJump", 7);
    }
    return Finish(length);
}

}  // namespace

// Codes outside the table give "Unknown error".
const char* DecodeErrorText(uint32_t errorCode) {
    return errorCode < std::size(kErrorTexts) ? kErrorTexts[errorCode] : "Unknown error";
}

uint32_t DecodeInstruction(const uint8_t* bytes, uint32_t available, uint32_t address,
                           DecodedInstruction& result, DecodeMode mode, Dialect dialect,
                           const DisplayOptions& options) {
    // The numeric fields and remark are cleared first, since the decoder only sets flags and first
    // values; text and hexDump are written only in FullText mode.
    result.address = address;
    result.remark[0] = 0;
    result.commandType = 0;
    result.memorySize = 0;
    result.prefixCount = 0;
    result.indexScale = 0;
    result.jumpTarget = 0;
    result.jumpTableBase = 0;
    result.addressConstant = 0;
    result.immediateConstant = 0;
    result.hasZeroConstant = 0;
    result.relocOffset = 0;
    result.relocSize = 0;
    result.errorCode = 0;
    result.warningFlags = 0;
    // Any mode from FullText on decodes with text.
    if (mode >= FullText)
        return Decoder<FullText>(bytes, available, result, dialect, options).Run();
    if (mode == LengthOnly)
        return Decoder<LengthOnly>(bytes, available, result, dialect, options).Run();
    return Decoder<Analysis>(bytes, available, result, dialect, options).Run();
}

uint32_t FindPrecedingInstruction(const uint8_t* block, uint32_t blockBase, uint32_t blockSize,
                                  uint32_t address, int count, Dialect dialect,
                                  InstructionSet isa) {
    // count is held to 0..127, within the ring's 128 entries. The target is clamped to the block
    // end, in 64 bits so base plus size cannot wrap.
    if (!block) return 0;
    if (count < 0) count = 0;
    if (count > 127) count = 127;
    uint64_t end = uint64_t(blockBase) + blockSize;
    uint64_t target = address > end ? end : address;
    if (count == 0) return uint32_t(target);
    // Each command takes at least one byte, so when at most count bytes precede the target the
    // block start is returned.
    if (target <= uint64_t(blockBase) + uint32_t(count)) return blockBase;

    // Decoding starts 16 bytes per requested command plus 48 before the target, never before the
    // block.
    uint64_t lookBack = uint64_t(count) * 16 + 48;
    uint64_t start = target - blockBase > lookBack ? target - lookBack : blockBase;
    uint32_t ring[128];
    uint32_t decoded = 0;
    DecodedInstruction scratch;
    DisplayOptions options;
    options.isa = isa;
    // Records each command start in the ring, keeping the last 128; no decode may reach past the
    // target.
    for (uint64_t at = start; at < target;) {
        ring[decoded % 128] = uint32_t(at);
        ++decoded;
        uint32_t length = DecodeInstruction(block + (at - blockBase), uint32_t(target - at),
                                            uint32_t(at), scratch, LengthOnly, dialect, options);
        // Stops on a length of 0 or above 16.
        if (length == 0 || length > 16) break;
        at += length;
    }
    if (decoded < uint32_t(count)) return uint32_t(start);
    // Example: count 3 with ten starts decoded returns index 7, the eighth start, leaving three
    // commands before the target. With fewer than count decoded, start is returned.
    return ring[(decoded - uint32_t(count)) % 128];
}

}  // namespace x86
