// The commands of today's 32-bit code beyond the classic table: SSE to
// SSE4.2, the integer extensions, fences, hint NOPs and the aliases the
// processor reads. Both directions search these rows in order, like the
// classic table; the decoder consults them before it.
#include <algorithm>
#include <array>

#include "instruction_table.h"

namespace x86 {
namespace {

// Builds the mask for an S row. Each space-separated token (a run of non-spaces at the start or
// after a space) adds one 0xFF byte at the position PatternBytes gives that token. So "0F 1E FB"
// gives 0x00FFFFFF and every code byte must match exactly. Bytes past the code, such as a ModRM
// after "0F 10", stay unmasked and match anything.
constexpr uint32_t FullMask(const char* code) {
    uint32_t mask = 0;
    int shift = 0;
    for (const char* p = code; *p; ++p)
        if (*p != ' ' && (p == code || p[-1] == ' ')) {
            // Each token takes the next byte upward, as in PatternBytes, which puts byte 0 of the
            // command in the lowest bits.
            mask |= 0xFFu << shift;
            shift += 8;
        }
    return mask;
}

// Counts tokens with the same test as FullMask, which gives an S row's opcode length. "0F 38 00"
// has three bytes, so opcodeLength is 3 and the following ModRM does not count as opcode.
constexpr uint8_t CountBytes(const char* code) {
    uint8_t n = 0;
    for (const char* p = code; *p; ++p)
        if (*p != ' ' && (p == code || p[-1] == ' ')) ++n;
    return n;
}

// A row with a ModRM constraint: code and mask bytes, opcode length, flags,
// operands, type and name, as in the classic listing.
constexpr ModernTemplate M(uint8_t prefix, const char* code, const char* mask, uint8_t length,
                           uint8_t flags, uint8_t op1, uint8_t op2, uint8_t op3, uint8_t type,
                           const char* mnemonic) {
    // M rows take the code and the mask as separate texts, so a mask byte below FF constrains only
    // some ModRM bits. "0F 1F 00" with "FF FF 38" gives code 0x001F0F and mask 0x38FFFF: the reg
    // field (ModRM bits 3 to 5) must be 0, while mod and r/m stay free. Flags and operands pass
    // through unchanged, and the row is paired with its mandatory prefix.
    return {prefix,
            {PatternBytes(mask), PatternBytes(code), length, flags, op1, op2, op3, type, mnemonic}};
}

// A row whose code is all opcode bytes, fully matched.
constexpr ModernTemplate S(uint8_t prefix, const char* code, uint8_t op1, uint8_t op2, uint8_t op3,
                           uint8_t type, const char* mnemonic) {
    // S rows set encodingFlags to 0 and derive the mask and opcode length from the code alone.
    // Only M rows can therefore carry flags such as FlagWidth or FlagPrivileged, or constrain
    // ModRM bits.
    return {
        prefix,
        {FullMask(code), PatternBytes(code), CountBytes(code), 0, op1, op2, op3, type, mnemonic}};
}

// Shorthands for the prefix column. N rejects both 66 and a rep byte. Z lets 66 stand as the
// operand size. P needs 66. F2 and F3 need that rep byte. FindModernRow applies these rules.
constexpr uint8_t N = PrefixNone, Z = PrefixSize, P = Prefix66, F2 = PrefixF2, F3 = PrefixF3;
// Operand shorthands: X is the XMM reg field and XM an XMM register or 16-byte memory. X64, X32
// and X16 are the narrower memory forms, and XR is an r/m that must be an XMM register. I8 is a
// byte immediate, R32 the 32-bit reg field, and _ no operand.
constexpr uint8_t X = XmmField, XM = XmmMem, X64 = XmmMem64, X32 = XmmMem32, X16 = XmmMem16,
                  XR = XmmRegOnly, I8 = Imm8, R32 = Reg32Field, _ = NoOperand;
// 0x30 equals ClassMmx in the high nibble of commandType, with neither TypeShowSize nor TypeRare
// set in the low nibble.
constexpr uint8_t V = 0x30;  // SSE rows belong to the MMX class: memory shows its size

// clang-format off
constexpr ModernTemplate kRows[] = {
    // Spin-wait, control-flow markers, padding.
    S(F3, "90", _, _, _, 0x00, "PAUSE"),
    S(F3, "0F 1E FB", _, _, _, 0x00, "ENDBR32"),
    S(F3, "0F 1E FA", _, _, _, 0x00, "ENDBR64"),
    M(Z, "0F 1F 00", "FF FF 38", 2, 0x00, RegMem, _, _, 0x01, "NOP"),
    M(Z, "0F 18 C0", "FF FF C0", 2, 0x00, RegMem, _, _, 0x01, "NOP"),
    M(Z, "0F 18 20", "FF FF 20", 2, 0x00, RegMem, _, _, 0x01, "NOP"),
    M(Z, "0F 19", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 1A", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 1B", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 1C", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 1D", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 1E", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 1F", "FF FF", 2, 0x00, RegMem, RegField, _, 0x01, "NOP"),
    M(Z, "0F 0D 08", "FF FF 38", 2, 0x00, Mem8, _, _, 0x30, "PREFETCHW"),
    M(Z, "0F 0D 00", "FF FF 38", 2, 0x00, Mem8, _, _, 0x30, "PREFETCH"),
    // LAR and LSL read a word selector from memory whatever the operand
    // size: one row per memory mod, so the register forms stay the table's.
    M(Z, "0F 02 00", "FF FF C0", 2, 0x00, RegField, Mem16, _, 0x09, "LAR"),
    M(Z, "0F 02 40", "FF FF C0", 2, 0x00, RegField, Mem16, _, 0x09, "LAR"),
    M(Z, "0F 02 80", "FF FF C0", 2, 0x00, RegField, Mem16, _, 0x09, "LAR"),
    M(Z, "0F 03 00", "FF FF C0", 2, 0x00, RegField, Mem16, _, 0x09, "LSL"),
    M(Z, "0F 03 40", "FF FF C0", 2, 0x00, RegField, Mem16, _, 0x09, "LSL"),
    M(Z, "0F 03 80", "FF FF C0", 2, 0x00, RegField, Mem16, _, 0x09, "LSL"),
    // Integer extensions.
    M(F3, "0F B8", "FF FF", 2, 0x00, RegField, RegMem, _, 0x00, "POPCNT"),
    M(F3, "0F BC", "FF FF", 2, 0x00, RegField, RegMem, _, 0x00, "TZCNT"),
    M(F3, "0F BD", "FF FF", 2, 0x00, RegField, RegMem, _, 0x00, "LZCNT"),
    M(Z, "0F 38 F0", "FF FF FF", 3, 0x00, RegField, MemOperand, _, 0x00, "MOVBE"),
    M(Z, "0F 38 F1", "FF FF FF", 3, 0x00, MemOperand, RegField, _, 0x00, "MOVBE"),
    M(F2, "0F 38 F0", "FF FF FF", 3, 0x00, R32, RegMem8, _, 0x01, "CRC32"),
    M(F2, "0F 38 F1", "FF FF FF", 3, 0x00, R32, RegMem, _, 0x01, "CRC32"),
    M(Z, "0F C7 F0", "FF FF F8", 2, 0x00, RegRmOnly, _, _, 0x00, "RDRAND"),
    M(Z, "0F C7 F8", "FF FF F8", 2, 0x00, RegRmOnly, _, _, 0x00, "RDSEED"),
    M(N, "0F C3", "FF FF", 2, 0x00, MemInt32, R32, _, 0x00, "MOVNTI"),
    // Fences, cache and state.
    M(Z, "0F AE E8", "FF FF F8", 2, 0x00, _, _, _, 0x00, "LFENCE"),
    M(Z, "0F AE F0", "FF FF F8", 2, 0x00, _, _, _, 0x00, "MFENCE"),
    M(Z, "0F AE F8", "FF FF F8", 2, 0x00, _, _, _, 0x30, "SFENCE"),
    M(Z, "0F AE 38", "FF FF 38", 2, 0x00, Mem8, _, _, 0x01, "CLFLUSH"),
    M(N, "0F AE 10", "FF FF 38", 2, 0x00, MemInt32, _, _, 0x01, "LDMXCSR"),
    M(N, "0F AE 18", "FF FF 38", 2, 0x00, MemInt32, _, _, 0x01, "STMXCSR"),
    M(N, "0F AE 20", "FF FF 38", 2, 0x00, MemFxState, _, _, 0x08, "XSAVE"),
    M(N, "0F AE 28", "FF FF 38", 2, 0x00, MemFxState, _, _, 0x08, "XRSTOR"),
    M(N, "0F AE 30", "FF FF 38", 2, 0x00, MemFxState, _, _, 0x08, "XSAVEOPT"),
    M(Z, "0F 01 F9", "FF FF FF", 2, 0x00, _, _, _, 0x08, "RDTSCP"),
    M(Z, "0F 01 D0", "FF FF FF", 2, 0x00, _, _, _, 0x08, "XGETBV"),
    M(Z, "0F 01 D1", "FF FF FF", 2, 0x80, _, _, _, 0x08, "XSETBV"),
    M(Z, "0F 01 C8", "FF FF FF", 2, 0x00, _, _, _, 0x08, "MONITOR"),
    M(Z, "0F 01 C9", "FF FF FF", 2, 0x00, _, _, _, 0x08, "MWAIT"),
    M(Z, "0F 01 D5", "FF FF FF", 2, 0x00, _, _, _, 0x08, "XEND"),
    M(Z, "0F 01 D6", "FF FF FF", 2, 0x00, _, _, _, 0x08, "XTEST"),
    // Invalid-opcode markers and the one-byte debug trap.
    M(Z, "0F FF", "FF FF", 2, 0x00, R32, RegMem32, _, 0x08, "UD0"),
    M(Z, "0F B9", "FF FF", 2, 0x00, R32, RegMem32, _, 0x08, "UD1"),
    M(Z, "F1", "FF", 1, 0x00, _, _, _, 0x78, "INT1"),
    // Aliases the processor reads as the common forms.
    M(Z, "F6 08", "FE 38", 1, 0x01, RegMem, ImmUnsigned, _, 0x01, "TEST"),
    M(Z, "DF C0", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FFREEP"),
    // The classic rows name these FSTSW, but without WAIT they are the no-wait form.
    M(Z, "DF E0", "FF FF", 2, 0x20, AxOnly, _, _, 0x40, "FNSTSW"),
    M(Z, "DD 38", "FF 38", 1, 0x00, Mem16, _, _, 0x41, "FNSTSW"),
    M(Z, "DD C8", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FXCH"),
    M(Z, "DF C8", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FXCH"),
    M(Z, "DC D0", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FCOM"),
    M(Z, "DC D8", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FCOMP"),
    M(Z, "DE D0", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FCOMP"),
    M(Z, "D9 D8", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FSTP"),
    M(Z, "DF D0", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FSTP"),
    M(Z, "DF D8", "FF F8", 2, 0x00, FpuInOpcode, _, _, 0x40, "FSTP"),
    // FISTTP is memory only: one row per mod, so the register forms (FCMOVNE,
    // FXCH4 ...) stay theirs.
    M(Z, "DF 08", "FF F8", 1, 0x00, MemInt16, _, _, 0x41, "FISTTP"),
    M(Z, "DF 48", "FF F8", 1, 0x00, MemInt16, _, _, 0x41, "FISTTP"),
    M(Z, "DF 88", "FF F8", 1, 0x00, MemInt16, _, _, 0x41, "FISTTP"),
    M(Z, "DB 08", "FF F8", 1, 0x00, MemInt32, _, _, 0x41, "FISTTP"),
    M(Z, "DB 48", "FF F8", 1, 0x00, MemInt32, _, _, 0x41, "FISTTP"),
    M(Z, "DB 88", "FF F8", 1, 0x00, MemInt32, _, _, 0x41, "FISTTP"),
    M(Z, "DD 08", "FF F8", 1, 0x00, Mem64, _, _, 0x41, "FISTTP"),
    M(Z, "DD 48", "FF F8", 1, 0x00, Mem64, _, _, 0x41, "FISTTP"),
    M(Z, "DD 88", "FF F8", 1, 0x00, Mem64, _, _, 0x41, "FISTTP"),
    M(Z, "0F 22", "FF FF", 2, 0x80, ControlReg, Reg32Always, _, 0x08, "MOV"),
    M(Z, "0F 20", "FF FF", 2, 0x00, Reg32Always, ControlReg, _, 0x08, "MOV"),
    M(Z, "0F 23", "FF FF", 2, 0x80, DebugReg, Reg32Always, _, 0x08, "MOV"),
    M(Z, "0F 21", "FF FF", 2, 0x80, Reg32Always, DebugReg, _, 0x08, "MOV"),

    // SSE and SSE2: moves.
    S(N, "0F 10", X, XM, _, V, "MOVUPS"),
    S(P, "0F 10", X, XM, _, V, "MOVUPD"),
    S(F3, "0F 10", X, X32, _, V, "MOVSS"),
    S(F2, "0F 10", X, X64, _, V, "MOVSD"),
    S(N, "0F 11", XM, X, _, V, "MOVUPS"),
    S(P, "0F 11", XM, X, _, V, "MOVUPD"),
    S(F3, "0F 11", X32, X, _, V, "MOVSS"),
    S(F2, "0F 11", X64, X, _, V, "MOVSD"),
    M(N, "0F 12 C0", "FF FF C0", 2, 0x00, X, XR, _, V, "MOVHLPS"),
    S(N, "0F 12", X, Mem64, _, V, "MOVLPS"),
    S(P, "0F 12", X, Mem64, _, V, "MOVLPD"),
    S(F3, "0F 12", X, XM, _, V, "MOVSLDUP"),
    S(F2, "0F 12", X, X64, _, V, "MOVDDUP"),
    S(N, "0F 13", Mem64, X, _, V, "MOVLPS"),
    S(P, "0F 13", Mem64, X, _, V, "MOVLPD"),
    S(N, "0F 14", X, XM, _, V, "UNPCKLPS"),
    S(P, "0F 14", X, XM, _, V, "UNPCKLPD"),
    S(N, "0F 15", X, XM, _, V, "UNPCKHPS"),
    S(P, "0F 15", X, XM, _, V, "UNPCKHPD"),
    M(N, "0F 16 C0", "FF FF C0", 2, 0x00, X, XR, _, V, "MOVLHPS"),
    S(N, "0F 16", X, Mem64, _, V, "MOVHPS"),
    S(P, "0F 16", X, Mem64, _, V, "MOVHPD"),
    S(F3, "0F 16", X, XM, _, V, "MOVSHDUP"),
    S(N, "0F 17", Mem64, X, _, V, "MOVHPS"),
    S(P, "0F 17", Mem64, X, _, V, "MOVHPD"),
    S(N, "0F 28", X, XM, _, V, "MOVAPS"),
    S(P, "0F 28", X, XM, _, V, "MOVAPD"),
    S(N, "0F 29", XM, X, _, V, "MOVAPS"),
    S(P, "0F 29", XM, X, _, V, "MOVAPD"),
    S(N, "0F 2B", Mem128, X, _, V, "MOVNTPS"),
    S(P, "0F 2B", Mem128, X, _, V, "MOVNTPD"),
    S(P, "0F 6E", X, RegMem32, _, V, "MOVD"),
    S(P, "0F 7E", RegMem32, X, _, V, "MOVD"),
    S(F3, "0F 7E", X, X64, _, V, "MOVQ"),
    S(P, "0F D6", X64, X, _, V, "MOVQ"),
    S(P, "0F 6F", X, XM, _, V, "MOVDQA"),
    S(F3, "0F 6F", X, XM, _, V, "MOVDQU"),
    S(P, "0F 7F", XM, X, _, V, "MOVDQA"),
    S(F3, "0F 7F", XM, X, _, V, "MOVDQU"),
    M(F3, "0F D6 C0", "FF FF C0", 2, 0x00, X, MmxRegOnly, _, V, "MOVQ2DQ"),
    M(F2, "0F D6 C0", "FF FF C0", 2, 0x00, MmxField, XR, _, V, "MOVDQ2Q"),
    S(P, "0F E7", Mem128, X, _, V, "MOVNTDQ"),
    S(F2, "0F F0", X, Mem128, _, V, "LDDQU"),
    S(N, "0F 50", R32, XR, _, V, "MOVMSKPS"),
    S(P, "0F 50", R32, XR, _, V, "MOVMSKPD"),
    S(P, "0F D7", R32, XR, _, V, "PMOVMSKB"),
    S(P, "0F F7", X, XR, ImplicitEdi, V, "MASKMOVDQU"),
    // SSE and SSE2: conversions.
    S(N, "0F 2A", X, MmxMem, _, V, "CVTPI2PS"),
    S(P, "0F 2A", X, MmxMem, _, V, "CVTPI2PD"),
    S(F3, "0F 2A", X, RegMem32, _, V, "CVTSI2SS"),
    S(F2, "0F 2A", X, RegMem32, _, V, "CVTSI2SD"),
    S(N, "0F 2C", MmxField, X64, _, V, "CVTTPS2PI"),
    S(P, "0F 2C", MmxField, XM, _, V, "CVTTPD2PI"),
    S(F3, "0F 2C", R32, X32, _, V, "CVTTSS2SI"),
    S(F2, "0F 2C", R32, X64, _, V, "CVTTSD2SI"),
    S(N, "0F 2D", MmxField, X64, _, V, "CVTPS2PI"),
    S(P, "0F 2D", MmxField, XM, _, V, "CVTPD2PI"),
    S(F3, "0F 2D", R32, X32, _, V, "CVTSS2SI"),
    S(F2, "0F 2D", R32, X64, _, V, "CVTSD2SI"),
    S(N, "0F 5A", X, X64, _, V, "CVTPS2PD"),
    S(P, "0F 5A", X, XM, _, V, "CVTPD2PS"),
    S(F3, "0F 5A", X, X32, _, V, "CVTSS2SD"),
    S(F2, "0F 5A", X, X64, _, V, "CVTSD2SS"),
    S(N, "0F 5B", X, XM, _, V, "CVTDQ2PS"),
    S(P, "0F 5B", X, XM, _, V, "CVTPS2DQ"),
    S(F3, "0F 5B", X, XM, _, V, "CVTTPS2DQ"),
    S(P, "0F E6", X, XM, _, V, "CVTTPD2DQ"),
    S(F3, "0F E6", X, X64, _, V, "CVTDQ2PD"),
    S(F2, "0F E6", X, XM, _, V, "CVTPD2DQ"),
    // SSE and SSE2: arithmetic, logic, comparison.
    S(N, "0F 2E", X, X32, _, V, "UCOMISS"),
    S(P, "0F 2E", X, X64, _, V, "UCOMISD"),
    S(N, "0F 2F", X, X32, _, V, "COMISS"),
    S(P, "0F 2F", X, X64, _, V, "COMISD"),
    S(N, "0F 51", X, XM, _, V, "SQRTPS"),
    S(P, "0F 51", X, XM, _, V, "SQRTPD"),
    S(F3, "0F 51", X, X32, _, V, "SQRTSS"),
    S(F2, "0F 51", X, X64, _, V, "SQRTSD"),
    S(N, "0F 52", X, XM, _, V, "RSQRTPS"),
    S(F3, "0F 52", X, X32, _, V, "RSQRTSS"),
    S(N, "0F 53", X, XM, _, V, "RCPPS"),
    S(F3, "0F 53", X, X32, _, V, "RCPSS"),
    S(N, "0F 54", X, XM, _, V, "ANDPS"),
    S(P, "0F 54", X, XM, _, V, "ANDPD"),
    S(N, "0F 55", X, XM, _, V, "ANDNPS"),
    S(P, "0F 55", X, XM, _, V, "ANDNPD"),
    S(N, "0F 56", X, XM, _, V, "ORPS"),
    S(P, "0F 56", X, XM, _, V, "ORPD"),
    S(N, "0F 57", X, XM, _, V, "XORPS"),
    S(P, "0F 57", X, XM, _, V, "XORPD"),
    S(N, "0F 58", X, XM, _, V, "ADDPS"),
    S(P, "0F 58", X, XM, _, V, "ADDPD"),
    S(F3, "0F 58", X, X32, _, V, "ADDSS"),
    S(F2, "0F 58", X, X64, _, V, "ADDSD"),
    S(N, "0F 59", X, XM, _, V, "MULPS"),
    S(P, "0F 59", X, XM, _, V, "MULPD"),
    S(F3, "0F 59", X, X32, _, V, "MULSS"),
    S(F2, "0F 59", X, X64, _, V, "MULSD"),
    S(N, "0F 5C", X, XM, _, V, "SUBPS"),
    S(P, "0F 5C", X, XM, _, V, "SUBPD"),
    S(F3, "0F 5C", X, X32, _, V, "SUBSS"),
    S(F2, "0F 5C", X, X64, _, V, "SUBSD"),
    S(N, "0F 5D", X, XM, _, V, "MINPS"),
    S(P, "0F 5D", X, XM, _, V, "MINPD"),
    S(F3, "0F 5D", X, X32, _, V, "MINSS"),
    S(F2, "0F 5D", X, X64, _, V, "MINSD"),
    S(N, "0F 5E", X, XM, _, V, "DIVPS"),
    S(P, "0F 5E", X, XM, _, V, "DIVPD"),
    S(F3, "0F 5E", X, X32, _, V, "DIVSS"),
    S(F2, "0F 5E", X, X64, _, V, "DIVSD"),
    S(N, "0F 5F", X, XM, _, V, "MAXPS"),
    S(P, "0F 5F", X, XM, _, V, "MAXPD"),
    S(F3, "0F 5F", X, X32, _, V, "MAXSS"),
    S(F2, "0F 5F", X, X64, _, V, "MAXSD"),
    S(N, "0F C2", X, XM, I8, V, "CMPPS"),
    S(P, "0F C2", X, XM, I8, V, "CMPPD"),
    S(F3, "0F C2", X, X32, I8, V, "CMPSS"),
    S(F2, "0F C2", X, X64, I8, V, "CMPSD"),
    S(N, "0F C6", X, XM, I8, V, "SHUFPS"),
    S(P, "0F C6", X, XM, I8, V, "SHUFPD"),
    // SSE3.
    S(P, "0F 7C", X, XM, _, V, "HADDPD"),
    S(F2, "0F 7C", X, XM, _, V, "HADDPS"),
    S(P, "0F 7D", X, XM, _, V, "HSUBPD"),
    S(F2, "0F 7D", X, XM, _, V, "HSUBPS"),
    S(P, "0F D0", X, XM, _, V, "ADDSUBPD"),
    S(F2, "0F D0", X, XM, _, V, "ADDSUBPS"),
    // SSE2: the MMX opcodes with 66 work on XMM registers.
    S(P, "0F 60", X, XM, _, V, "PUNPCKLBW"),
    S(P, "0F 61", X, XM, _, V, "PUNPCKLWD"),
    S(P, "0F 62", X, XM, _, V, "PUNPCKLDQ"),
    S(P, "0F 63", X, XM, _, V, "PACKSSWB"),
    S(P, "0F 64", X, XM, _, V, "PCMPGTB"),
    S(P, "0F 65", X, XM, _, V, "PCMPGTW"),
    S(P, "0F 66", X, XM, _, V, "PCMPGTD"),
    S(P, "0F 67", X, XM, _, V, "PACKUSWB"),
    S(P, "0F 68", X, XM, _, V, "PUNPCKHBW"),
    S(P, "0F 69", X, XM, _, V, "PUNPCKHWD"),
    S(P, "0F 6A", X, XM, _, V, "PUNPCKHDQ"),
    S(P, "0F 6B", X, XM, _, V, "PACKSSDW"),
    S(P, "0F 6C", X, XM, _, V, "PUNPCKLQDQ"),
    S(P, "0F 6D", X, XM, _, V, "PUNPCKHQDQ"),
    S(P, "0F 70", X, XM, I8, V, "PSHUFD"),
    S(F3, "0F 70", X, XM, I8, V, "PSHUFHW"),
    S(F2, "0F 70", X, XM, I8, V, "PSHUFLW"),
    M(P, "0F 71 D0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSRLW"),
    M(P, "0F 71 E0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSRAW"),
    M(P, "0F 71 F0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSLLW"),
    M(P, "0F 72 D0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSRLD"),
    M(P, "0F 72 E0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSRAD"),
    M(P, "0F 72 F0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSLLD"),
    M(P, "0F 73 D0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSRLQ"),
    M(P, "0F 73 D8", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSRLDQ"),
    M(P, "0F 73 F0", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSLLQ"),
    M(P, "0F 73 F8", "FF FF F8", 2, 0x00, XR, I8, _, V, "PSLLDQ"),
    S(P, "0F 74", X, XM, _, V, "PCMPEQB"),
    S(P, "0F 75", X, XM, _, V, "PCMPEQW"),
    S(P, "0F 76", X, XM, _, V, "PCMPEQD"),
    S(P, "0F C4", X, Reg32Mem16, I8, V, "PINSRW"),
    S(P, "0F C5", R32, XR, I8, V, "PEXTRW"),
    S(P, "0F D1", X, XM, _, V, "PSRLW"),
    S(P, "0F D2", X, XM, _, V, "PSRLD"),
    S(P, "0F D3", X, XM, _, V, "PSRLQ"),
    S(P, "0F D4", X, XM, _, V, "PADDQ"),
    S(P, "0F D5", X, XM, _, V, "PMULLW"),
    S(P, "0F D8", X, XM, _, V, "PSUBUSB"),
    S(P, "0F D9", X, XM, _, V, "PSUBUSW"),
    S(P, "0F DA", X, XM, _, V, "PMINUB"),
    S(P, "0F DB", X, XM, _, V, "PAND"),
    S(P, "0F DC", X, XM, _, V, "PADDUSB"),
    S(P, "0F DD", X, XM, _, V, "PADDUSW"),
    S(P, "0F DE", X, XM, _, V, "PMAXUB"),
    S(P, "0F DF", X, XM, _, V, "PANDN"),
    S(P, "0F E0", X, XM, _, V, "PAVGB"),
    S(P, "0F E1", X, XM, _, V, "PSRAW"),
    S(P, "0F E2", X, XM, _, V, "PSRAD"),
    S(P, "0F E3", X, XM, _, V, "PAVGW"),
    S(P, "0F E4", X, XM, _, V, "PMULHUW"),
    S(P, "0F E5", X, XM, _, V, "PMULHW"),
    S(P, "0F E8", X, XM, _, V, "PSUBSB"),
    S(P, "0F E9", X, XM, _, V, "PSUBSW"),
    S(P, "0F EA", X, XM, _, V, "PMINSW"),
    S(P, "0F EB", X, XM, _, V, "POR"),
    S(P, "0F EC", X, XM, _, V, "PADDSB"),
    S(P, "0F ED", X, XM, _, V, "PADDSW"),
    S(P, "0F EE", X, XM, _, V, "PMAXSW"),
    S(P, "0F EF", X, XM, _, V, "PXOR"),
    S(P, "0F F1", X, XM, _, V, "PSLLW"),
    S(P, "0F F2", X, XM, _, V, "PSLLD"),
    S(P, "0F F3", X, XM, _, V, "PSLLQ"),
    S(P, "0F F4", X, XM, _, V, "PMULUDQ"),
    S(P, "0F F5", X, XM, _, V, "PMADDWD"),
    S(P, "0F F6", X, XM, _, V, "PSADBW"),
    S(P, "0F F8", X, XM, _, V, "PSUBB"),
    S(P, "0F F9", X, XM, _, V, "PSUBW"),
    S(P, "0F FA", X, XM, _, V, "PSUBD"),
    S(P, "0F FB", X, XM, _, V, "PSUBQ"),
    S(P, "0F FC", X, XM, _, V, "PADDB"),
    S(P, "0F FD", X, XM, _, V, "PADDW"),
    S(P, "0F FE", X, XM, _, V, "PADDD"),
    // SSE2 additions on MMX registers.
    S(N, "0F D4", MmxField, MmxMem, _, V, "PADDQ"),
    S(N, "0F F4", MmxField, MmxMem, _, V, "PMULUDQ"),
    S(N, "0F FB", MmxField, MmxMem, _, V, "PSUBQ"),

    // SSSE3: MMX forms without a prefix, XMM forms with 66.
    S(N, "0F 38 00", MmxField, MmxMem, _, V, "PSHUFB"),
    S(P, "0F 38 00", X, XM, _, V, "PSHUFB"),
    S(N, "0F 38 01", MmxField, MmxMem, _, V, "PHADDW"),
    S(P, "0F 38 01", X, XM, _, V, "PHADDW"),
    S(N, "0F 38 02", MmxField, MmxMem, _, V, "PHADDD"),
    S(P, "0F 38 02", X, XM, _, V, "PHADDD"),
    S(N, "0F 38 03", MmxField, MmxMem, _, V, "PHADDSW"),
    S(P, "0F 38 03", X, XM, _, V, "PHADDSW"),
    S(N, "0F 38 04", MmxField, MmxMem, _, V, "PMADDUBSW"),
    S(P, "0F 38 04", X, XM, _, V, "PMADDUBSW"),
    S(N, "0F 38 05", MmxField, MmxMem, _, V, "PHSUBW"),
    S(P, "0F 38 05", X, XM, _, V, "PHSUBW"),
    S(N, "0F 38 06", MmxField, MmxMem, _, V, "PHSUBD"),
    S(P, "0F 38 06", X, XM, _, V, "PHSUBD"),
    S(N, "0F 38 07", MmxField, MmxMem, _, V, "PHSUBSW"),
    S(P, "0F 38 07", X, XM, _, V, "PHSUBSW"),
    S(N, "0F 38 08", MmxField, MmxMem, _, V, "PSIGNB"),
    S(P, "0F 38 08", X, XM, _, V, "PSIGNB"),
    S(N, "0F 38 09", MmxField, MmxMem, _, V, "PSIGNW"),
    S(P, "0F 38 09", X, XM, _, V, "PSIGNW"),
    S(N, "0F 38 0A", MmxField, MmxMem, _, V, "PSIGND"),
    S(P, "0F 38 0A", X, XM, _, V, "PSIGND"),
    S(N, "0F 38 0B", MmxField, MmxMem, _, V, "PMULHRSW"),
    S(P, "0F 38 0B", X, XM, _, V, "PMULHRSW"),
    S(N, "0F 38 1C", MmxField, MmxMem, _, V, "PABSB"),
    S(P, "0F 38 1C", X, XM, _, V, "PABSB"),
    S(N, "0F 38 1D", MmxField, MmxMem, _, V, "PABSW"),
    S(P, "0F 38 1D", X, XM, _, V, "PABSW"),
    S(N, "0F 38 1E", MmxField, MmxMem, _, V, "PABSD"),
    S(P, "0F 38 1E", X, XM, _, V, "PABSD"),
    S(N, "0F 3A 0F", MmxField, MmxMem, I8, V, "PALIGNR"),
    S(P, "0F 3A 0F", X, XM, I8, V, "PALIGNR"),
    // SSE4.1.
    S(P, "0F 38 10", X, XM, ImplicitXmm0, V, "PBLENDVB"),
    S(P, "0F 38 14", X, XM, ImplicitXmm0, V, "BLENDVPS"),
    S(P, "0F 38 15", X, XM, ImplicitXmm0, V, "BLENDVPD"),
    S(P, "0F 38 17", X, XM, _, V, "PTEST"),
    S(P, "0F 38 20", X, X64, _, V, "PMOVSXBW"),
    S(P, "0F 38 21", X, X32, _, V, "PMOVSXBD"),
    S(P, "0F 38 22", X, X16, _, V, "PMOVSXBQ"),
    S(P, "0F 38 23", X, X64, _, V, "PMOVSXWD"),
    S(P, "0F 38 24", X, X32, _, V, "PMOVSXWQ"),
    S(P, "0F 38 25", X, X64, _, V, "PMOVSXDQ"),
    S(P, "0F 38 28", X, XM, _, V, "PMULDQ"),
    S(P, "0F 38 29", X, XM, _, V, "PCMPEQQ"),
    S(P, "0F 38 2A", X, Mem128, _, V, "MOVNTDQA"),
    S(P, "0F 38 2B", X, XM, _, V, "PACKUSDW"),
    S(P, "0F 38 30", X, X64, _, V, "PMOVZXBW"),
    S(P, "0F 38 31", X, X32, _, V, "PMOVZXBD"),
    S(P, "0F 38 32", X, X16, _, V, "PMOVZXBQ"),
    S(P, "0F 38 33", X, X64, _, V, "PMOVZXWD"),
    S(P, "0F 38 34", X, X32, _, V, "PMOVZXWQ"),
    S(P, "0F 38 35", X, X64, _, V, "PMOVZXDQ"),
    S(P, "0F 38 37", X, XM, _, V, "PCMPGTQ"),
    S(P, "0F 38 38", X, XM, _, V, "PMINSB"),
    S(P, "0F 38 39", X, XM, _, V, "PMINSD"),
    S(P, "0F 38 3A", X, XM, _, V, "PMINUW"),
    S(P, "0F 38 3B", X, XM, _, V, "PMINUD"),
    S(P, "0F 38 3C", X, XM, _, V, "PMAXSB"),
    S(P, "0F 38 3D", X, XM, _, V, "PMAXSD"),
    S(P, "0F 38 3E", X, XM, _, V, "PMAXUW"),
    S(P, "0F 38 3F", X, XM, _, V, "PMAXUD"),
    S(P, "0F 38 40", X, XM, _, V, "PMULLD"),
    S(P, "0F 38 41", X, XM, _, V, "PHMINPOSUW"),
    S(P, "0F 3A 08", X, XM, I8, V, "ROUNDPS"),
    S(P, "0F 3A 09", X, XM, I8, V, "ROUNDPD"),
    S(P, "0F 3A 0A", X, X32, I8, V, "ROUNDSS"),
    S(P, "0F 3A 0B", X, X64, I8, V, "ROUNDSD"),
    S(P, "0F 3A 0C", X, XM, I8, V, "BLENDPS"),
    S(P, "0F 3A 0D", X, XM, I8, V, "BLENDPD"),
    S(P, "0F 3A 0E", X, XM, I8, V, "PBLENDW"),
    S(P, "0F 3A 14", Reg32Mem8, X, I8, V, "PEXTRB"),
    S(P, "0F 3A 15", Reg32Mem16, X, I8, V, "PEXTRW"),
    S(P, "0F 3A 16", RegMem32, X, I8, V, "PEXTRD"),
    S(P, "0F 3A 17", RegMem32, X, I8, V, "EXTRACTPS"),
    S(P, "0F 3A 20", X, Reg32Mem8, I8, V, "PINSRB"),
    S(P, "0F 3A 21", X, X32, I8, V, "INSERTPS"),
    S(P, "0F 3A 22", X, RegMem32, I8, V, "PINSRD"),
    S(P, "0F 3A 40", X, XM, I8, V, "DPPS"),
    S(P, "0F 3A 41", X, XM, I8, V, "DPPD"),
    S(P, "0F 3A 42", X, XM, I8, V, "MPSADBW"),
    // SSE4.2, carry-less multiply, AES, SHA.
    S(P, "0F 3A 60", X, XM, I8, V, "PCMPESTRM"),
    S(P, "0F 3A 61", X, XM, I8, V, "PCMPESTRI"),
    S(P, "0F 3A 62", X, XM, I8, V, "PCMPISTRM"),
    S(P, "0F 3A 63", X, XM, I8, V, "PCMPISTRI"),
    S(P, "0F 3A 44", X, XM, I8, V, "PCLMULQDQ"),
    S(P, "0F 38 DB", X, XM, _, V, "AESIMC"),
    S(P, "0F 38 DC", X, XM, _, V, "AESENC"),
    S(P, "0F 38 DD", X, XM, _, V, "AESENCLAST"),
    S(P, "0F 38 DE", X, XM, _, V, "AESDEC"),
    S(P, "0F 38 DF", X, XM, _, V, "AESDECLAST"),
    S(P, "0F 3A DF", X, XM, I8, V, "AESKEYGENASSIST"),
    S(N, "0F 38 C8", X, XM, _, V, "SHA1NEXTE"),
    S(N, "0F 38 C9", X, XM, _, V, "SHA1MSG1"),
    S(N, "0F 38 CA", X, XM, _, V, "SHA1MSG2"),
    S(N, "0F 38 CB", X, XM, ImplicitXmm0, V, "SHA256RNDS2"),
    S(N, "0F 38 CC", X, XM, _, V, "SHA256MSG1"),
    S(N, "0F 38 CD", X, XM, _, V, "SHA256MSG2"),
    S(N, "0F 3A CC", X, XM, I8, V, "SHA1RNDS4"),
};
// clang-format on

// Candidate index: 256 buckets per opcode map (one byte, 0F, 0F 38, 0F 3A).
constexpr size_t kModernRows = std::size(kRows);
// Bucket b covers map b / 256 (0 one-byte, 1 after 0F, 2 after 0F 38, 3 after 0F 3A) and opcode
// byte b % 256. Four maps of 256 buckets each give 1024 buckets.
constexpr int kModernBuckets = 256 * 4;

// Chooses the opcode map from the first two bytes, with byte 0 lowest. 0x00380F ("0F 38 00") gives
// 2, 0x100F ("0F 10") gives 1 because byte 1 is neither 38 nor 3A, and 0x90 gives 0.
constexpr int MapOf(uint32_t value) {
    if ((value & 0xFF) != 0x0F) return 0;
    uint32_t b1 = (value >> 8) & 0xFF;
    return b1 == 0x38 ? 2 : b1 == 0x3A ? 3 : 1;
}

// The opcode byte comes after the escape bytes: byte 0 in map 0, byte 1 in map 1, byte 2 in maps 2
// and 3. For "0F 38 17" (0x17380F) the map is 2 and the byte is 0x17, so the bucket is 2 * 256 +
// 0x17 = 535. ModRM and later bytes never affect the bucket.
constexpr int BucketOf(uint32_t value) {
    int map = MapOf(value);
    return map * 256 + int((value >> (map == 0 ? 0 : map == 1 ? 8 : 16)) & 0xFF);
}

// The escape bytes of each map are matched exactly; the opcode byte of a
// bucket may be matched in part (F6/F7 share a row).
constexpr bool RowInBucket(const InstructionTemplate& row, int bucket) {
    // The division and remainder by 256 below rely on exactly four maps of 256 buckets.
    static_assert(kModernBuckets == 1024);
    // The escape bytes of maps 0 to 3 and the masks that cover them. Map 0 has no escape, so its
    // mask is 0 and the escape test below always holds there.
    constexpr uint32_t kEscapes[4] = {0, 0x0F, 0x380F, 0x3A0F};
    constexpr uint32_t kEscapeMasks[4] = {0, 0xFF, 0xFFFF, 0xFFFF};
    // Splits the bucket back into its map and opcode byte, the reverse of BucketOf, and finds
    // where that byte sits in a value.
    int map = bucket / 256;
    uint32_t b = uint32_t(bucket % 256);
    int shift = map == 0 ? 0 : map == 1 ? 8 : 16;
    // These buckets hold escape bytes, not opcodes. BucketOf never yields them, because a value
    // starting 0F goes to map 1, 2 or 3, and "0F 38" or "0F 3A" goes to map 2 or 3. No row is
    // placed in them.
    if (map == 0 && b == 0x0F) return false;
    if (map == 1 && (b == 0x38 || b == 0x3A)) return false;
    // bytes is what a value landing in this bucket starts with, and mask covers the bytes the
    // bucket decides. For bucket 256 + 0xF0 (map 1, byte F0), bytes is 0xF00F and mask is 0xFFFF.
    uint32_t bytes = kEscapes[map] | b << shift, mask = kEscapeMasks[map] | 0xFFu << shift;
    // A row belongs when it agrees with those bytes wherever both its mask and the bucket's mask
    // cover them. A partly masked opcode byte therefore puts a row in several buckets: "F6 08"
    // with mask "FE 38" lands in F6 and in F7, since F7 ^ F6 = 1 and mask byte FE clears that bit.
    // The second test admits a row only if it matches the map's escape bytes in full.
    return ((bytes ^ row.matchCode) & row.matchMask & mask) == 0 &&
           (row.matchMask & kEscapeMasks[map]) == kEscapeMasks[map];
}

// Buckets of one row: only those of its own map can hold it.
template <typename Visit>
constexpr void ForEachBucket(const InstructionTemplate& row, Visit visit) {
    // MapOf on the row's own matchCode picks the map, and only its 256 buckets are tried. A
    // one-byte row scans buckets 0 to 255, a 0F 38 row buckets 512 to 767.
    int base = MapOf(row.matchCode) * 256;
    for (int b = base; b < base + 256; ++b)
        if (RowInBucket(row, b)) visit(b);
}

// Counts every (bucket, row) pair with the same walk that fills the index, so the rows array below
// is sized exactly. A row that spans two buckets, like the F6/F7 TEST alias, counts twice.
constexpr size_t CountEntries() {
    size_t n = 0;
    for (const ModernTemplate& m : kRows) ForEachBucket(m.row, [&](int) { ++n; });
    return n;
}

// Builds the index at compile time in the manner of a counting sort. For each bucket b,
// rows[start[b]] up to but not including rows[start[b + 1]] are the kRows positions of that
// bucket's rows.
constexpr auto kModernIndex = [] {
    struct Index {
        // start has one extra entry so that start[b + 1] exists for the last bucket. Offsets and
        // row numbers are uint16_t, so both the row count and the entry count must stay below
        // 65536.
        std::array<uint16_t, kModernBuckets + 1> start{};
        std::array<uint16_t, CountEntries()> rows{};
    } index;
    // First pass: each row adds one to start[b + 1] for every bucket b it belongs to.
    for (const ModernTemplate& m : kRows)
        ForEachBucket(m.row, [&](int b) { ++index.start[size_t(b) + 1]; });
    // A running sum turns the counts into offsets. With 2 rows in bucket 0 and 3 in bucket 1,
    // start begins 0, 2, 5, so bucket 1 occupies rows[2] to rows[4].
    for (int b = 0; b < kModernBuckets; ++b) index.start[size_t(b) + 1] += index.start[size_t(b)];
    // fill[b] counts how many rows bucket b has received so far in the second pass; it is the
    // offset within that bucket's slice.
    std::array<uint16_t, kModernBuckets> fill{};
    // Rows are visited in increasing r, so each bucket's list keeps table order. FindModernRow
    // relies on this to return the first matching row of the table.
    for (size_t r = 0; r < kModernRows; ++r)
        ForEachBucket(kRows[r].row, [&](int b) {
            index.rows[index.start[size_t(b)] + fill[size_t(b)]++] = uint16_t(r);
        });
    return index;
}();

}  // namespace

// Exposes the rows in table order. RowAt numbers them after the classic rows, so inserting or
// moving a row here shifts the row numbers of every later modern row.
const std::span<const ModernTemplate> ModernTable{kRows};

// Marks each byte that can start a value with a modern row. A map-0 bucket marks its own opcode
// byte (both F6 and F7 for the TEST alias). Any bucket of maps 1 to 3 marks 0x0F, so 0F is true
// whenever some 0F row exists.
constexpr std::array<bool, 256> ModernFirstBytes = [] {
    // Starts all false; a byte becomes true only if some row's bucket marks it.
    std::array<bool, 256> first{};
    for (const ModernTemplate& m : kRows)
        ForEachBucket(m.row, [&](int b) { first[b < 256 ? size_t(b) : 0x0F] = true; });
    return first;
}();

// Returns the index slice for the value's bucket; the span is empty when no row lies there. The
// value holds the bytes after the prefixes. Candidates are only rows that can match the escape and
// opcode bytes, so ModRM constraints still need RowMatches.
std::span<const uint16_t> ModernCandidates(uint32_t value) {
    size_t b = size_t(BucketOf(value));
    return {kModernIndex.rows.data() + kModernIndex.start[b],
            size_t(kModernIndex.start[b + 1] - kModernIndex.start[b])};
}

// Walks the candidates in table order and returns the first row whose prefix fits and whose
// pattern matches. Earlier rows win. For "0F 12" with mod 11, the MOVHLPS row (code C0, mask C0 on
// the ModRM) comes first; the MOVLPS row, whose mask leaves ModRM free, would otherwise take the
// register form too.
const ModernTemplate* FindModernRow(uint32_t value, bool operandPrefix, uint8_t rep) {
    for (uint16_t r : ModernCandidates(value)) {
        // The candidate entry is a kRows position, so the returned pointer points into
        // ModernTable.
        const ModernTemplate& m = kRows[r];
        // Prefix rules by row kind. PrefixNone needs neither 66 nor a rep byte. PrefixSize allows
        // 66 but no rep. Prefix66 needs 66 and no rep. An F2 or F3 row needs exactly that rep byte
        // and ignores 66. Example: 66 0F 58 without rep fails ADDPS (N) and fits ADDPD (P), while
        // F3 0F 58 fits only ADDSS.
        bool prefixFits = m.prefix == PrefixNone   ? !operandPrefix && !rep
                          : m.prefix == PrefixSize ? !rep
                          : m.prefix == Prefix66   ? operandPrefix && !rep
                                                   : rep == m.prefix;
        // The prefix test runs first and is cheaper; both it and the pattern must hold, or the
        // walk goes on to the next candidate.
        if (prefixFits && RowMatches(m.row, value)) return &m;
    }
    // Reached when the bucket is empty or no candidate fits both tests. A plain 90 without F3 ends
    // here, since the PAUSE row in its bucket needs F3.
    return nullptr;
}

}  // namespace x86
