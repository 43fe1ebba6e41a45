/*
 * Parses one assembler operand from the scanner's tokens into an AsmOperand: a register, a
 * constant, a far address or a memory reference. ParseOperand is the entry point. It first
 * collects jump modifiers, then dispatches on the current token. The memory path runs through
 * ParseMemoryOperand, ParseMemory (the "[", size and segment head) and ParseAddress, which adds up
 * each 32-bit register's total scale and then maps those totals to base, index and scale. Every
 * error goes through sc.Fail and the parser returns at once, so callers test sc.kind for
 * TokenKind::Error. On success each parser leaves the scanner on the first token after the
 * operand.
 */
#include "asm_operands.h"

namespace x86 {
namespace {

// kEbp is the counts slot for EBP. kWildcard is the last of the nine slots, and the loops below
// run up to it inclusive.
constexpr int kEbp = 5;
constexpr int kWildcard = 8;
// Register counts saturate here so no sum of scales can overflow.
constexpr uint32_t kCountLimit = 0x10000;

bool IsNumber(TokenKind kind) {
    return kind == TokenKind::Integer || kind == TokenKind::DecimalInteger;
}

// Accepts 0 to 5, 8 and 9. Scales 3, 5 and 9 are later split into base plus index (EAX*3 becomes
// EAX+EAX*2). Scale 0 adds nothing, so that register drops out of the address.
bool ValidScale(uint32_t scale) {
    return scale <= 9 && scale != 6 && scale != 7;
}

// Saturates, and the clamped value is never a legal total. For example, 0xFFFF plus 9 stops at
// 0x10000, which the mapping loop rejects as "Invalid scale".
void AddCount(uint32_t& count, uint32_t scale) {
    count += scale;
    if (count > kCountLimit) count = kCountLimit;
}

// Address part of a memory operand, after its head ("[", size, segment).
// The current token is the first one of the address.
void ParseAddress(AsmScanner& sc, AsmOperand& op) {
    // Indexed by register number, each slot holds the sum of that register's scales. "EAX+EAX*2"
    // gives counts[0] = 3, and "ESI+ESI" gives counts[6] = 2.
    uint32_t counts[9] = {};
    bool ebpTimesOne = false;  // "EBP*1": an index, so DS stays the default
    // The displacement is accumulated in unsigned arithmetic, so it wraps modulo 2^32 before being
    // stored as int32_t.
    uint32_t constant = 0;
    bool table = false;
    int vectorReg = -1, vectorScale = 1, vectorSize = 0;  // a gather's index
    for (;;) {
        bool minus = false;
        // A sign binds only to the term right after it, because minus is reset on every pass
        // through the loop.
        if (sc.IsPunct('+') || sc.IsPunct('-')) {
            minus = sc.IsPunct('-');
            sc.Scan(false);
        }
        switch (sc.kind) {
            case TokenKind::Error:
                return;
            case TokenKind::Reg32: {
                if (minus) return sc.Fail("Unable to subtract register");
                uint32_t reg = sc.value;
                sc.Scan(false);
                uint32_t scale = 1;
                if (sc.IsPunct('*')) {
                    sc.Scan(false);
                    if (sc.kind == TokenKind::Error) return;
                    if (sc.kind == TokenKind::AnyConstant)
                        return sc.Fail("Undefined scale is not allowed");
                    if (!IsNumber(sc.kind)) return sc.Fail("Syntax error");
                    scale = sc.value;
                    if (!ValidScale(scale)) return sc.Fail("Invalid scale");
                    sc.Scan(false);
                    if (reg == uint32_t(kEbp) && scale == 1) ebpTimesOne = true;
                }
                AddCount(counts[reg], scale);
                break;
            }
            case TokenKind::Integer:
            case TokenKind::DecimalInteger: {
                uint32_t number = sc.value;
                sc.Scan(false);
                if (sc.IsPunct('*')) {
                    sc.Scan(false);
                    if (sc.kind == TokenKind::Error) return;
                    if (sc.kind == TokenKind::Reg16)
                        return sc.Fail("Sorry, 16-bit addressing is not supported");
                    if (sc.kind != TokenKind::Reg32) return sc.Fail("Syntax error");
                    if (minus) return sc.Fail("Unable to subtract register");
                    if (!ValidScale(number)) return sc.Fail("Invalid scale");
                    AddCount(counts[sc.value], number);
                    sc.Scan(false);
                } else {
                    // Only constants may be subtracted; a register after "-" fails in its own
                    // case.
                    constant = minus ? constant - number : constant + number;
                }
                break;
            }
            case TokenKind::AnyConstant:
                op.wildConstant = 1;
                sc.Scan(false);
                if (sc.IsPunct('*')) return sc.Fail("Undefined scale is not allowed");
                break;
            case TokenKind::LocalSlot:
            case TokenKind::ArgSlot:
                // A slot stands for EBP plus an offset, so it cannot be subtracted.
                if (minus) return sc.Fail("Unable to subtract register");
                // A LocalSlot of n gives EBP-4n, and an ArgSlot of n gives EBP+4n+4. So local 2 is
                // [EBP-8] and argument 1 is [EBP+8].
                AddCount(counts[kEbp], 1);
                constant = sc.kind == TokenKind::LocalSlot ? constant - sc.value * 4
                                                           : constant + sc.value * 4 + 4;
                sc.Scan(false);
                break;
            case TokenKind::Reg8:
                // Only the byte register numbered 0 is accepted, as the table index of the
                // [EBX+AL] form; it may appear once.
                if (sc.value != 0) return sc.Fail("Syntax error");
                if (minus) return sc.Fail("Unable to subtract register");
                if (table) return sc.Fail("Too many registers");
                table = true;
                sc.Scan(false);
                break;
            case TokenKind::Reg16:
                return sc.Fail("Sorry, 16-bit addressing is not supported");
            case TokenKind::XmmReg:
            case TokenKind::YmmReg: {
                if (minus) return sc.Fail("Unable to subtract register");
                if (vectorReg >= 0) return sc.Fail("Too many registers");
                vectorSize = sc.kind == TokenKind::XmmReg ? 16 : 32;
                vectorReg = int(sc.value);
                sc.Scan(false);
                if (sc.IsPunct('*')) {
                    sc.Scan(false);
                    if (sc.kind == TokenKind::Error) return;
                    if (!IsNumber(sc.kind)) return sc.Fail("Syntax error");
                    if (sc.value != 1 && sc.value != 2 && sc.value != 4 && sc.value != 8)
                        return sc.Fail("Invalid scale");
                    vectorScale = int(sc.value);
                    sc.Scan(false);
                }
                break;
            }
            default:
                // Any other token ends the address.
                if (!sc.IsPunct(']')) return sc.Fail("Syntax error");
                break;
        }
        if (sc.kind == TokenKind::Error) return;
        // After each term, a sign starts another term (it is consumed at the top of the loop), and
        // "]" ends the address.
        if (sc.IsPunct('+') || sc.IsPunct('-')) continue;
        if (!sc.IsPunct(']')) return sc.Fail("Syntax error");
        sc.Scan(false);
        break;
    }

    op.constant = int32_t(constant);
    if (table) {
        bool others = false;
        for (int r = 0; r < 9; ++r)
            if (r != 3 && counts[r]) others = true;
        // The table form needs register 3 exactly once with scale 1, no other register and no
        // displacement, including no open constant.
        if (counts[3] != 1 || others || constant != 0 || op.wildConstant)
            return sc.Fail("Invalid address");
        op.kind = AsmXlatTable;
        return;
    }
    int registers = 0;
    for (uint32_t c : counts) registers += c != 0;
    if (vectorReg >= 0) {
        // A vector index leaves room for one base register only.
        for (int r = 0; r <= kWildcard; ++r) {
            if (counts[r] == 0) continue;
            // Every other register must appear once with a total scale of 1. The vector register
            // always becomes the index with its own scale.
            if (counts[r] != 1 || op.baseReg >= 0) return sc.Fail("Too many registers");
            op.baseReg = r;
        }
        op.indexReg = vectorReg;
        op.scaleFactor = vectorScale;
        op.vectorIndex = vectorSize;
        op.kind = AsmMemory;
        return;
    }
    // EBP*1 is the only register, so it becomes an index with no base. If any other register is
    // present, the general mapping below runs instead.
    if (ebpTimesOne && registers == 1 && counts[kEbp] == 1) {
        op.indexReg = kEbp;
        op.scaleFactor = 1;
        op.kind = AsmMemory;
        return;
    }
    // Registers are taken in ascending number. A total of 1 fills the base and then the index.
    // Totals of 2, 4 or 8 need a free index. Totals of 3, 5 or 9 need both slots free and become
    // r+r*(total-1). For example, [ESI+EAX*4] gives index EAX with scale 4 and base ESI.
    int handled = 0;
    for (int r = 0; r <= kWildcard; ++r) {
        uint32_t count = counts[r];
        if (count == 0) continue;
        if (count == 1) {
            if (op.baseReg < 0) {
                op.baseReg = r;
            } else if (op.indexReg < 0) {
                op.indexReg = r;
                op.scaleFactor = 1;
            } else {
                return sc.Fail("Too many registers");
            }
        } else if (count == 2 || count == 4 || count == 8) {
            if (op.indexReg < 0) {
                op.indexReg = r;
                op.scaleFactor = int32_t(count);
            } else {
                // The message depends on how many registers were already placed. After two, the
                // operand has too many registers; otherwise the scaled register collided with
                // another one.
                return sc.Fail(handled > 1 ? "Too many registers"
                                           : "Only one register may be scaled");
            }
        } else if (count == 3 || count == 5 || count == 9) {
            if (op.baseReg < 0 && op.indexReg < 0) {
                op.baseReg = op.indexReg = r;
                op.scaleFactor = int32_t(count - 1);
            } else {
                return sc.Fail(handled > 0 ? "Too many registers" : "Invalid scale");
            }
        } else {
            return sc.Fail("Invalid scale");
        }
        ++handled;
    }
    op.kind = AsmMemory;
}

// Memory operand: "[", a size keyword and a segment with its colon in any
// order, then the address. The segment may already have been read.
void ParseMemory(AsmScanner& sc, AsmOperand& op) {
    // ParseOperand may already have read a size keyword or a segment prefix. Starting the flags
    // from op catches a second one given inside this head.
    bool bracket = false, size = op.byteSize != 0, segment = op.segmentReg >= 0;
    for (;;) {
        if (sc.kind == TokenKind::Error) return;
        if (sc.IsPunct('[')) {
            if (bracket) return sc.Fail("Only one opening bracket allowed");
            bracket = true;
        } else if (sc.kind == TokenKind::SizeKeyword) {
            if (size) return sc.Fail("Duplicated size modifier");
            size = true;
            op.byteSize = int32_t(sc.value);
        } else if (sc.kind == TokenKind::SegReg) {
            if (segment) return sc.Fail("Duplicated segment register");
            segment = true;
            op.segmentReg = int32_t(sc.value);
            sc.Scan(false);
            if (sc.kind == TokenKind::Error) return;
            // The colon stays the current token here, and the Scan at the bottom of the loop
            // consumes it.
            if (!sc.IsPunct(':')) return sc.Fail("Semicolon expected");
        } else {
            break;
        }
        sc.Scan(false);
    }
    // The head can contain size and segment in any order, but it must include "[" before the
    // address begins.
    if (!bracket) return sc.Fail("Address expression requires brackets");
    ParseAddress(sc, op);
}

// The table form [EBX+AL] is a register operand for the modifier rule.
void ParseMemoryOperand(AsmScanner& sc, AsmOperand& op, uint32_t modifiers) {
    ParseMemory(sc, op);
    // Jump modifiers have been recorded on op. They are refused for the table form, while an
    // ordinary memory operand keeps them.
    if (sc.kind != TokenKind::Error && op.kind == AsmXlatTable && modifiers)
        sc.Fail("Jump address modifier is not allowed");
}

// A number or "CONST": a constant, or with ":" after it (or a second number
// after FAR) a far address.
void ParseNumber(AsmScanner& sc, AsmOperand& op, uint32_t modifiers) {
    bool wild = sc.kind == TokenKind::AnyConstant;
    uint32_t first = wild ? 0 : sc.value;
    sc.Scan(false);
    if (sc.kind == TokenKind::Error) return;
    // "FAR 001B 00401000", the decoder's form, is selector:offset.
    bool farPair =
        (modifiers & JumpFarBit) && (IsNumber(sc.kind) || sc.kind == TokenKind::AnyConstant);
    if (!sc.IsPunct(':') && !farPair) {
        op.kind = AsmConstant;
        op.constant = int32_t(first);
        op.wildConstant = wild;
        return;
    }
    // With "A:B" the colon is still current and is skipped here. In the FAR pair form the second
    // number is already the current token.
    if (!farPair) sc.Scan(false);
    if (sc.kind == TokenKind::Error) return;
    if (!IsNumber(sc.kind) && sc.kind != TokenKind::AnyConstant)
        return sc.Fail("Integer address expected");
    wild = wild || sc.kind == TokenKind::AnyConstant;
    op.kind = AsmFarAddress;
    // The selector is kept in segmentReg. For example, "001B:00401000" gives segmentReg 0x1B and
    // constant 0x401000. An open part on either side marks the whole address as open.
    op.segmentReg = int32_t(first);
    op.constant = int32_t(sc.value);
    op.wildConstant = wild;
    sc.Scan(false);
}

// A number or "CONST" with an optional sign; the current token is the first.
void ParseConstant(AsmScanner& sc, AsmOperand& op) {
    bool minus = false;
    if (sc.IsPunct('+') || sc.IsPunct('-')) {
        minus = sc.IsPunct('-');
        sc.Scan(false);
        if (sc.kind == TokenKind::Error) return;
        if (!IsNumber(sc.kind) && sc.kind != TokenKind::AnyConstant)
            return sc.Fail("Integer number expected");
    }
    op.kind = AsmConstant;
    if (sc.kind == TokenKind::AnyConstant) {
        op.wildConstant = 1;
    } else {
        // Negation is done in unsigned arithmetic, so "-1" stores 0xFFFFFFFF as -1.
        op.constant = int32_t(minus ? 0u - sc.value : sc.value);
    }
    sc.Scan(false);
}

}  // namespace

void ParseOperand(AsmScanner& sc, AsmOperand& op) {
    // At the end of the line, or after an earlier error, op is left unchanged.
    if (sc.kind == TokenKind::End || sc.kind == TokenKind::Error) return;

    uint32_t modifiers = 0;
    // Modifiers are OR-ed together, so repeating one is harmless. A combination is judged only as
    // a whole.
    while (sc.kind == TokenKind::JumpModifier) {
        modifiers |= sc.value;
        sc.Scan(false);
    }
    if (modifiers) {
        // SHORT with LONG, NEAR with FAR, and SHORT with FAR are rejected. Any other set without
        // FAR also gets the NEAR bit, so "SHORT" alone becomes SHORT|NEAR.
        if (((modifiers & JumpShortBit) && (modifiers & JumpLongBit)) ||
            ((modifiers & JumpNearBit) && (modifiers & JumpFarBit)) ||
            ((modifiers & JumpShortBit) && (modifiers & JumpFarBit)))
            return sc.Fail("Invalid combination of jump address modifiers");
        if (!(modifiers & JumpFarBit)) modifiers |= JumpNearBit;
    }
    op.jumpModifiers = int32_t(modifiers);

    switch (sc.kind) {
        case TokenKind::Error:
            return;
        case TokenKind::Reg8:
        case TokenKind::Reg16:
        case TokenKind::Reg32:
            op.kind = AsmRegister;
            op.indexReg = int32_t(sc.value);
            op.byteSize = sc.kind == TokenKind::Reg8 ? 1 : sc.kind == TokenKind::Reg16 ? 2 : 4;
            break;
        case TokenKind::FpuReg:
        case TokenKind::MmxReg:
        case TokenKind::CtrlReg:
        case TokenKind::DebugReg:
        case TokenKind::XmmReg:
        case TokenKind::YmmReg:
            op.kind = sc.kind == TokenKind::FpuReg    ? AsmFpuRegister
                      : sc.kind == TokenKind::MmxReg  ? AsmMmxRegister
                      : sc.kind == TokenKind::CtrlReg ? AsmControlRegister
                      : sc.kind == TokenKind::XmmReg  ? AsmXmmRegister
                      : sc.kind == TokenKind::YmmReg  ? AsmYmmRegister
                                                      : AsmDebugRegister;
            op.indexReg = int32_t(sc.value);
            break;
        case TokenKind::Float:
            return sc.Fail("Floating-point numbers are not allowed in command");
        case TokenKind::Integer:
        case TokenKind::DecimalInteger:
        case TokenKind::AnyConstant:
            return ParseNumber(sc, op, modifiers);
        // A segment register followed by anything other than ":" is a segment register operand.
        // With ":" it becomes the segment prefix of a memory operand, and ParseMemory then reads
        // the rest of the head.
        case TokenKind::SegReg: {
            uint32_t segment = sc.value;
            sc.Scan(false);
            if (sc.kind == TokenKind::Error) return;
            if (!sc.IsPunct(':')) {
                op.kind = AsmSegmentRegister;
                op.indexReg = int32_t(segment);
                return;
            }
            op.segmentReg = int32_t(segment);
            sc.Scan(false);
            return ParseMemoryOperand(sc, op, modifiers);
        }
        case TokenKind::SizeKeyword:
            // A size before a constant is the operand size: PUSH WORD 0FFFF.
            op.byteSize = int32_t(sc.value);
            sc.Scan(false);
            if (IsNumber(sc.kind) || sc.kind == TokenKind::AnyConstant)
                return ParseNumber(sc, op, modifiers);
            // After a size, a sign makes the operand a signed constant; anything else must be a
            // memory head such as "[".
            if (sc.IsPunct('+') || sc.IsPunct('-')) return ParseConstant(sc, op);
            return ParseMemoryOperand(sc, op, modifiers);
        case TokenKind::Punct:
            if (sc.value == '+' || sc.value == '-') return ParseConstant(sc, op);
            if (sc.value == '[') return ParseMemoryOperand(sc, op, modifiers);
            return sc.Fail("Unrecognized operand");
        default:
            return sc.Fail("Unrecognized operand");
    }
    // Only register operands get here; every other kind has returned.
    if (modifiers) return sc.Fail("Jump address modifier is not allowed");
    // Steps past the register token. The other kinds advance inside their own parsers.
    sc.Scan(false);
}

}  // namespace x86
