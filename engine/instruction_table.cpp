/*
 * Holds the command table, a hazard table, the 16- and 32-bit addressing forms, and one
 * compile-time lookup index per dialect. Each row packs its pattern bytes with the first byte
 * lowest, so a command value with its first byte in bits 0-7 is tested against a row by XOR and
 * AND. The index sorts rows into 1024 buckets, keyed by the first byte or, when the first byte is
 * 0F, F2 or F3, by the first two bytes, and keeps table order inside every bucket. CandidateRows
 * returns a bucket's rows, and DirectRow names the row when the bucket's bytes already decide it.
 */
#include "instruction_table.h"

#include <array>

namespace x86 {
namespace {

// Constexpr wrapper over PatternBytes that keeps the row literals short. The bucket code below
// reads the result with the first listed byte in bits 0-7, the second in bits 8-15 and the third
// in bits 16-23. The pattern "0F 84" must come out as 0x840F for its row to land in bucket 0F 84.
// A third-byte mask such as the 38 in "FF FF 38" lands in bits 16-23, which BuildDirect treats as
// lying beyond a block bucket.
constexpr uint32_t Bytes(const char* text) {
    return PatternBytes(text);
}

// Rows are written as in the reference listing: code and mask bytes first
// byte first, then opcode length, flags, operands, type and name.
constexpr InstructionTemplate Row(const char* code, const char* mask, uint8_t length, uint8_t flags,
                                  uint8_t op1, uint8_t op2, uint8_t op3, uint8_t type,
                                  const char* mnemonic) {
    // InstructionTemplate receives the mask before the code, the reverse of Row's own argument
    // order. Swapping the two Bytes calls would therefore exchange every row's pattern and mask
    // without any compile error. Example: the ADD row "80 00"/"FC 38" gets mask 0x38FC and code
    // 0x0080. Its first byte then accepts 80 to 83, and its second byte only needs bits 3-5 equal
    // to 0, with the other bits free.
    return {Bytes(mask), Bytes(code), length, flags, op1, op2, op3, type, mnemonic};
}

}  // namespace

// Order matters: the decoder takes the first matching row and the assembler
// tries rows in this order, so frequent commands come first and assembler-only
// forms last.
// One row per line, as in the listing.
// clang-format off
constexpr InstructionTemplate InstructionTable[kInstructionRows + 1] = {
    Row("90", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "NOP"),  // 0
    Row("8A", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "MOV"),  // 1
    Row("50", "F8", 1, 0x00, RegInOpcode, NoOperand, NoOperand, 0x10, "PUSH"),  // 2
    Row("88", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "MOV"),  // 3
    Row("E8", "FF", 1, 0x00, JumpNear, NoOperand, NoOperand, 0x70, "CALL"),  // 4
    Row("68", "FD", 1, 0x02, Imm, NoOperand, NoOperand, 0x10, "PUSH"),  // 5
    Row("8D", "FF", 1, 0x00, RegField, MemAny, NoOperand, 0x00, "LEA"),  // 6
    Row("74", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JE,JZ"),  // 7
    Row("58", "F8", 1, 0x00, RegInOpcode, NoOperand, NoOperand, 0x20, "POP"),  // 8
    Row("80 00", "FC 38", 1, 0x03, RegMem, Imm, NoOperand, 0x01, "ADD"),  // 9
    Row("75", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JNZ,JNE"),  // 10
    Row("EB", "FF", 1, 0x00, JumpShort, NoOperand, NoOperand, 0x50, "JMP"),  // 11
    Row("E9", "FF", 1, 0x00, JumpNear, NoOperand, NoOperand, 0x50, "JMP"),  // 12
    Row("84", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "TEST"),  // 13
    Row("C6 00", "FE 38", 1, 0x01, RegMem, Imm, NoOperand, 0x01, "MOV"),  // 14
    Row("32", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "XOR"),  // 15
    Row("3A", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "CMP"),  // 16
    Row("80 38", "FC 38", 1, 0x03, RegMem, Imm, NoOperand, 0x01, "CMP"),  // 17
    Row("FF 10", "FF 38", 1, 0x00, NearDest, NoOperand, NoOperand, 0x70, "CALL"),  // 18
    Row("C3", "FF", 1, 0x00, ImplicitReturn, NoOperand, NoOperand, 0x80, "RETN,RET"),  // 19
    Row("B0", "F0", 1, 0x08, RegInOpcode, Imm, NoOperand, 0x00, "MOV"),  // 20
    Row("A0", "FE", 1, 0x01, Accumulator, AbsAddress, NoOperand, 0x00, "MOV"),  // 21
    Row("0F 84", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JE,JZ"),  // 22
    Row("40", "F8", 1, 0x00, RegInOpcode, NoOperand, NoOperand, 0x00, "INC"),  // 23
    Row("F6 00", "FE 38", 1, 0x01, RegMem, ImmUnsigned, NoOperand, 0x01, "TEST"),  // 24
    Row("A2", "FE", 1, 0x01, AbsAddress, Accumulator, NoOperand, 0x00, "MOV"),  // 25
    Row("2A", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "SUB"),  // 26
    Row("7E", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JLE,JNG"),  // 27
    Row("0F 85", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JNZ,JNE"),  // 28
    Row("C2", "FF", 1, 0x00, Imm16, ImplicitReturn, NoOperand, 0x80, "RETN"),  // 29
    Row("FF 30", "FF 38", 1, 0x00, RegMem, NoOperand, NoOperand, 0x11, "PUSH"),  // 30
    Row("80 08", "FC 38", 1, 0x03, RegMem, ImmUnsigned, NoOperand, 0x01, "OR"),  // 31
    Row("80 28", "FC 38", 1, 0x03, RegMem, Imm, NoOperand, 0x01, "SUB"),  // 32
    Row("48", "F8", 1, 0x00, RegInOpcode, NoOperand, NoOperand, 0x00, "DEC"),  // 33
    Row("0F BF", "FF FF", 2, 0x00, RegField, RegMem16, NoOperand, 0x01, "MOVSX"),  // 34
    Row("7C", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JL,JNGE"),  // 35
    Row("02", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "ADD"),  // 36
    Row("80 20", "FC 38", 1, 0x03, RegMem, ImmUnsigned, NoOperand, 0x01, "AND"),  // 37
    Row("3C", "FE", 1, 0x01, Accumulator, Imm, NoOperand, 0x00, "CMP"),  // 38
    Row("FF 20", "FF 38", 1, 0x00, NearDest, NoOperand, NoOperand, 0x50, "JMP"),  // 39
    Row("F6 10", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "NOT"),  // 40
    Row("C0 28", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "SHR"),  // 41
    Row("38", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "CMP"),  // 42
    Row("7D", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JGE,JNL"),  // 43
    Row("7F", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JG,JNLE"),  // 44
    Row("C0 20", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "SHL"),  // 45
    Row("C0 30", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "SAL"),  // 46
    Row("1A", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "SBB"),  // 47
    Row("F6 18", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "NEG"),  // 48
    Row("C9", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "LEAVE"),  // 49
    Row("60", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "&PUSHA*"),  // 50
    Row("8F 00", "FF 38", 1, 0x00, RegMem, NoOperand, NoOperand, 0x21, "POP"),  // 51
    Row("61", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "&POPA*"),  // 52
    Row("90", "F8", 1, 0x00, Accumulator, RegInOpcode, NoOperand, 0x00, "XCHG"),  // 53
    Row("86", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "XCHG"),  // 54
    Row("00", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "ADD"),  // 55
    Row("10", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x08, "ADC"),  // 56
    Row("12", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x08, "ADC"),  // 57
    Row("20", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "AND"),  // 58
    Row("22", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "AND"),  // 59
    Row("08", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "OR"),  // 60
    Row("0A", "FE", 1, 0x01, RegField, RegMem, NoOperand, 0x00, "OR"),  // 61
    Row("28", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "SUB"),  // 62
    Row("18", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x08, "SBB"),  // 63
    Row("30", "FE", 1, 0x01, RegMem, RegField, NoOperand, 0x00, "XOR"),  // 64
    Row("80 10", "FC 38", 1, 0x03, RegMem, Imm, NoOperand, 0x09, "ADC"),  // 65
    Row("80 18", "FC 38", 1, 0x03, RegMem, Imm, NoOperand, 0x09, "SBB"),  // 66
    Row("80 30", "FC 38", 1, 0x03, RegMem, ImmUnsigned, NoOperand, 0x01, "XOR"),  // 67
    Row("04", "FE", 1, 0x01, Accumulator, Imm, NoOperand, 0x00, "ADD"),  // 68
    Row("14", "FE", 1, 0x01, Accumulator, Imm, NoOperand, 0x08, "ADC"),  // 69
    Row("24", "FE", 1, 0x01, Accumulator, ImmUnsigned, NoOperand, 0x00, "AND"),  // 70
    Row("0C", "FE", 1, 0x01, Accumulator, ImmUnsigned, NoOperand, 0x00, "OR"),  // 71
    Row("2C", "FE", 1, 0x01, Accumulator, Imm, NoOperand, 0x00, "SUB"),  // 72
    Row("1C", "FE", 1, 0x01, Accumulator, Imm, NoOperand, 0x08, "SBB"),  // 73
    Row("34", "FE", 1, 0x01, Accumulator, ImmUnsigned, NoOperand, 0x00, "XOR"),  // 74
    Row("FE 00", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "INC"),  // 75
    Row("FE 08", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "DEC"),  // 76
    Row("A8", "FE", 1, 0x01, Accumulator, ImmUnsigned, NoOperand, 0x00, "TEST"),  // 77
    Row("F6 20", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "MUL"),  // 78
    Row("F6 28", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "IMUL"),  // 79
    Row("0F AF", "FF FF", 2, 0x00, RegField, RegMem, NoOperand, 0x00, "IMUL"),  // 80
    Row("6B", "FF", 1, 0x00, RegField, RegMem, Imm8Signed, 0x08, "IMUL"),  // 81
    Row("69", "FF", 1, 0x00, RegField, RegMem, Imm, 0x08, "IMUL"),  // 82
    Row("F6 30", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "DIV"),  // 83
    Row("F6 38", "FE 38", 1, 0x01, RegMem, NoOperand, NoOperand, 0x01, "IDIV"),  // 84
    Row("98", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "&CBW:CWDE"),  // 85
    Row("99", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "&CWD:CDQ"),  // 86
    Row("D0 00", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "ROL"),  // 87
    Row("D0 08", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "ROR"),  // 88
    Row("D0 10", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "RCL"),  // 89
    Row("D0 18", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "RCR"),  // 90
    Row("D0 20", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "SHL"),  // 91
    Row("D0 30", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "SAL"),  // 92
    Row("D0 28", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "SHR"),  // 93
    Row("D0 38", "FE 38", 1, 0x01, RegMem, ConstOne, NoOperand, 0x01, "SAR"),  // 94
    Row("D2 00", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "ROL"),  // 95
    Row("D2 08", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "ROR"),  // 96
    Row("D2 10", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "RCL"),  // 97
    Row("D2 18", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "RCR"),  // 98
    Row("D2 20", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "SHL"),  // 99
    Row("D2 30", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "SAL"),  // 100
    Row("D2 28", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "SHR"),  // 101
    Row("D2 38", "FE 38", 1, 0x01, RegMem, ClCount, NoOperand, 0x01, "SAR"),  // 102
    Row("C0 00", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "ROL"),  // 103
    Row("C0 08", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "ROR"),  // 104
    Row("C0 10", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "RCL"),  // 105
    Row("C0 18", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "RCR"),  // 106
    Row("C0 38", "FE 38", 1, 0x01, RegMem, ShiftCount, NoOperand, 0x01, "SAR"),  // 107
    Row("70", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JO"),  // 108
    Row("71", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JNO"),  // 109
    Row("72", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JB,JC"),  // 110
    Row("73", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JNB,JNC"),  // 111
    Row("76", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JBE,JNA"),  // 112
    Row("77", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JA,JNBE"),  // 113
    Row("78", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JS"),  // 114
    Row("79", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JNS"),  // 115
    Row("7A", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x68, "JPE,JP"),  // 116
    Row("7B", "FF", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x68, "JPO,JNP"),  // 117
    Row("E3", "FF", 1, 0x00, JumpShort, NoOperand, NoOperand, 0x68, "$JCXZ:JECXZ"),  // 118
    Row("0F 80", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JO"),  // 119
    Row("0F 81", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JNO"),  // 120
    Row("0F 82", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JB,JC"),  // 121
    Row("0F 83", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JNB,JNC"),  // 122
    Row("0F 86", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JBE,JNA"),  // 123
    Row("0F 87", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JA,JNBE"),  // 124
    Row("0F 88", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JS"),  // 125
    Row("0F 89", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JNS"),  // 126
    Row("0F 8A", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x68, "JPE,JP"),  // 127
    Row("0F 8B", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x68, "JPO,JNP"),  // 128
    Row("0F 8C", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JL,JNGE"),  // 129
    Row("0F 8D", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JGE,JNL"),  // 130
    Row("0F 8E", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JLE,JNG"),  // 131
    Row("0F 8F", "FF FF", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JG,JNLE"),  // 132
    Row("F8", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "CLC"),  // 133
    Row("F9", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "STC"),  // 134
    Row("F5", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "CMC"),  // 135
    Row("FC", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "CLD"),  // 136
    Row("FD", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "STD"),  // 137
    Row("FA", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "CLI"),  // 138
    Row("FB", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "STI"),  // 139
    Row("8C", "FF", 1, 0x20, RegMem, SegField, NoOperand, 0x08, "MOV"),  // 140
    Row("8E", "FF", 1, 0x20, SegField, RegMem, NoOperand, 0x08, "MOV"),  // 141
    Row("A6", "FE", 1, 0x01, StringSource, StringDest, NoOperand, 0x01, "CMPS"),  // 142
    Row("AC", "FE", 1, 0x01, StringSource, NoOperand, NoOperand, 0x01, "LODS"),  // 143
    Row("A4", "FE", 1, 0x01, StringDest, StringSource, NoOperand, 0x01, "MOVS"),  // 144
    Row("AE", "FE", 1, 0x01, StringDest, ImplicitAccumulator, NoOperand, 0x01, "SCAS"),  // 145
    Row("AA", "FE", 1, 0x01, StringDest, ImplicitAccumulator, NoOperand, 0x01, "STOS"),  // 146
    Row("F3 A4", "FF FE", 1, 0x01, StringDest, StringSource, ImplicitCounter, 0xB1, "REP MOVS"),  // 147
    Row("F3 AC", "FF FE", 1, 0x01, StringSource, ImplicitAccumulator, ImplicitCounter, 0xB9, "REP LODS"),  // 148
    Row("F3 AA", "FF FE", 1, 0x01, StringDest, ImplicitAccumulator, ImplicitCounter, 0xB1, "REP STOS"),  // 149
    Row("F3 A6", "FF FE", 1, 0x01, StringSource, StringDest, ImplicitCounter, 0xB1, "REPE CMPS"),  // 150
    Row("F3 AE", "FF FE", 1, 0x01, StringDest, ImplicitAccumulator, ImplicitCounter, 0xB1, "REPE SCAS"),  // 151
    Row("F2 A6", "FF FE", 1, 0x01, StringSource, StringDest, ImplicitCounter, 0xB1, "REPNE CMPS"),  // 152
    Row("F2 AE", "FF FE", 1, 0x01, StringDest, ImplicitAccumulator, ImplicitCounter, 0xB1, "REPNE SCAS"),  // 153
    Row("EA", "FF", 1, 0x00, FarPointer, NoOperand, NoOperand, 0x58, "JMP"),  // 154
    Row("FF 28", "FF 38", 1, 0x00, MemFarDest, NoOperand, NoOperand, 0x59, "JMP"),  // 155
    Row("9A", "FF", 1, 0x00, FarPointer, NoOperand, NoOperand, 0x78, "CALL"),  // 156
    Row("FF 18", "FF 38", 1, 0x00, MemFarDest, NoOperand, NoOperand, 0x79, "CALL"),  // 157
    Row("CB", "FF", 1, 0x00, ImplicitFarReturn, NoOperand, NoOperand, 0x88, "RETF"),  // 158
    Row("CA", "FF", 1, 0x00, Imm16, ImplicitFarReturn, NoOperand, 0x88, "RETF"),  // 159
    Row("0F A4", "FF FF", 2, 0x00, RegMem, RegField, ShiftCount, 0x00, "SHLD"),  // 160
    Row("0F AC", "FF FF", 2, 0x00, RegMem, RegField, ShiftCount, 0x00, "SHRD"),  // 161
    Row("0F A5", "FF FF", 2, 0x00, RegMem, RegField, ClCount, 0x00, "SHLD"),  // 162
    Row("0F AD", "FF FF", 2, 0x00, RegMem, RegField, ClCount, 0x00, "SHRD"),  // 163
    Row("0F C8", "FF F8", 2, 0x00, RegInOpcode, NoOperand, NoOperand, 0x08, "BSWAP"),  // 164
    Row("0F C0", "FF FE", 2, 0x01, RegMem, RegField, NoOperand, 0x08, "XADD"),  // 165
    Row("E2", "FF", 1, 0x40, JumpShort, ImplicitCounter, NoOperand, 0x60, "$LOOP*"),  // 166
    Row("E1", "FF", 1, 0x40, JumpShort, ImplicitCounter, NoOperand, 0x60, "$LOOP*E"),  // 167
    Row("E0", "FF", 1, 0x40, JumpShort, ImplicitCounter, NoOperand, 0x60, "$LOOP*NE"),  // 168
    Row("C8", "FF", 1, 0x00, Imm16, Imm8, NoOperand, 0x00, "ENTER"),  // 169
    Row("E4", "FE", 1, 0x81, Accumulator, Imm8, NoOperand, 0x08, "IN"),  // 170
    Row("EC", "FE", 1, 0x81, Accumulator, DxPort, NoOperand, 0x08, "IN"),  // 171
    Row("E6", "FE", 1, 0x81, Imm8, Accumulator, NoOperand, 0x08, "OUT"),  // 172
    Row("EE", "FE", 1, 0x81, DxPort, Accumulator, NoOperand, 0x08, "OUT"),  // 173
    Row("6C", "FE", 1, 0x81, StringDest, DxPort, NoOperand, 0x09, "INS"),  // 174
    Row("6E", "FE", 1, 0x81, DxPort, StringSource, NoOperand, 0x09, "OUTS"),  // 175
    Row("F3 6C", "FF FE", 1, 0x81, StringDest, DxPort, ImplicitCounter, 0xB9, "REP INS"),  // 176
    Row("F3 6E", "FF FE", 1, 0x81, DxPort, StringSource, ImplicitCounter, 0xB9, "REP OUTS"),  // 177
    Row("37", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "AAA"),  // 178
    Row("3F", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "AAS"),  // 179
    Row("D4 0A", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "AAM"),  // 180
    Row("D4", "FF", 1, 0x00, Imm8, NoOperand, NoOperand, 0x08, "AAM"),  // 181
    Row("D5 0A", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "AAD"),  // 182
    Row("D5", "FF", 1, 0x00, Imm8, NoOperand, NoOperand, 0x08, "AAD"),  // 183
    Row("27", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "DAA"),  // 184
    Row("2F", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "DAS"),  // 185
    Row("F4", "FF", 1, 0x80, NoOperand, NoOperand, NoOperand, 0xC8, "HLT"),  // 186
    Row("0E", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x18, "PUSH"),  // 187
    Row("16", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x18, "PUSH"),  // 188
    Row("1E", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x18, "PUSH"),  // 189
    Row("06", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x18, "PUSH"),  // 190
    Row("0F A0", "FF FF", 2, 0x00, SegInOpcode, NoOperand, NoOperand, 0x18, "PUSH"),  // 191
    Row("0F A8", "FF FF", 2, 0x00, SegInOpcode, NoOperand, NoOperand, 0x18, "PUSH"),  // 192
    Row("1F", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x28, "POP"),  // 193
    Row("07", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x28, "POP"),  // 194
    Row("17", "FF", 1, 0x00, SegInOpcode, NoOperand, NoOperand, 0x28, "POP"),  // 195
    Row("0F A1", "FF FF", 2, 0x00, SegInOpcode, NoOperand, NoOperand, 0x28, "POP"),  // 196
    Row("0F A9", "FF FF", 2, 0x00, SegInOpcode, NoOperand, NoOperand, 0x28, "POP"),  // 197
    Row("D7", "FF", 1, 0x00, XlatTable, NoOperand, NoOperand, 0x09, "XLAT"),  // 198
    Row("0F BE", "FF FF", 2, 0x00, RegField, RegMem8, NoOperand, 0x01, "MOVSX"),  // 199
    Row("0F B6", "FF FF", 2, 0x00, RegField, RegMem8, NoOperand, 0x01, "MOVZX"),  // 200
    Row("0F B7", "FF FF", 2, 0x00, RegField, RegMem16, NoOperand, 0x01, "MOVZX"),  // 201
    Row("9B", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "WAIT"),  // 202
    Row("9F", "FF", 1, 0x00, ImplicitAh, ImplicitFlags, NoOperand, 0x08, "LAHF"),  // 203
    Row("9E", "FF", 1, 0x00, ImplicitFlags, ImplicitAh, NoOperand, 0x08, "SAHF"),  // 204
    Row("9C", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x10, "&PUSHF*"),  // 205
    Row("9D", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x90, "&POPF*"),  // 206
    Row("CD", "FF", 1, 0x00, Imm8, NoOperand, NoOperand, 0x78, "INT"),  // 207
    Row("CC", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x78, "INT3"),  // 208
    Row("CE", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x78, "INTO"),  // 209
    Row("CF", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xA8, "&IRET*"),  // 210
    Row("0F 90", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETO"),  // 211
    Row("0F 91", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETNO"),  // 212
    Row("0F 92", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETB,SETC"),  // 213
    Row("0F 93", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETNB,SETNC"),  // 214
    Row("0F 94", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETE,SETZ"),  // 215
    Row("0F 95", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETNE,SETNZ"),  // 216
    Row("0F 96", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETBE,SETNA"),  // 217
    Row("0F 97", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETA,SETNBE"),  // 218
    Row("0F 98", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETS"),  // 219
    Row("0F 99", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETNS"),  // 220
    Row("0F 9A", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x08, "SETPE,SETP"),  // 221
    Row("0F 9B", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x08, "SETPO,SETNP"),  // 222
    Row("0F 9C", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETL,SETNGE"),  // 223
    Row("0F 9D", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETGE,SETNL"),  // 224
    Row("0F 9E", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETLE,SETNG"),  // 225
    Row("0F 9F", "FF FF", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x00, "SETG,SETNLE"),  // 226
    Row("0F BA 20", "FF FF 38", 2, 0x00, RegMem, Imm8, NoOperand, 0x09, "BT"),  // 227
    Row("0F BA 28", "FF FF 38", 2, 0x00, RegMem, Imm8, NoOperand, 0x09, "BTS"),  // 228
    Row("0F BA 30", "FF FF 38", 2, 0x00, RegMem, Imm8, NoOperand, 0x09, "BTR"),  // 229
    Row("0F BA 38", "FF FF 38", 2, 0x00, RegMem, Imm8, NoOperand, 0x09, "BTC"),  // 230
    Row("0F A3", "FF FF", 2, 0x00, RegMem, RegField, NoOperand, 0x09, "BT"),  // 231
    Row("0F AB", "FF FF", 2, 0x00, RegMem, RegField, NoOperand, 0x09, "BTS"),  // 232
    Row("0F B3", "FF FF", 2, 0x00, RegMem, RegField, NoOperand, 0x09, "BTR"),  // 233
    Row("0F BB", "FF FF", 2, 0x00, RegMem, RegField, NoOperand, 0x09, "BTC"),  // 234
    Row("C5", "FF", 1, 0x00, RegField, MemFarPtr, NoOperand, 0x08, "LDS"),  // 235
    Row("C4", "FF", 1, 0x00, RegField, MemFarPtr, NoOperand, 0x08, "LES"),  // 236
    Row("0F B4", "FF FF", 2, 0x00, RegField, MemFarPtr, NoOperand, 0x08, "LFS"),  // 237
    Row("0F B5", "FF FF", 2, 0x00, RegField, MemFarPtr, NoOperand, 0x08, "LGS"),  // 238
    Row("0F B2", "FF FF", 2, 0x00, RegField, MemFarPtr, NoOperand, 0x08, "LSS"),  // 239
    Row("63", "FF", 1, 0x20, RegMem, RegField, NoOperand, 0x08, "ARPL"),  // 240
    Row("62", "FF", 1, 0x00, RegField, MemBounds, NoOperand, 0x08, "BOUND"),  // 241
    Row("0F BC", "FF FF", 2, 0x00, RegField, RegMem, NoOperand, 0x08, "BSF"),  // 242
    Row("0F BD", "FF FF", 2, 0x00, RegField, RegMem, NoOperand, 0x08, "BSR"),  // 243
    Row("0F 06", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "CLTS"),  // 244
    Row("0F 40", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVO"),  // 245
    Row("0F 41", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVNO"),  // 246
    Row("0F 42", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVB,CMOVC"),  // 247
    Row("0F 43", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVNB,CMOVNC"),  // 248
    Row("0F 44", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVE,CMOVZ"),  // 249
    Row("0F 45", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVNE,CMOVNZ"),  // 250
    Row("0F 46", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVBE,CMOVNA"),  // 251
    Row("0F 47", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVA,CMOVNBE"),  // 252
    Row("0F 48", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVS"),  // 253
    Row("0F 49", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVNS"),  // 254
    Row("0F 4A", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVPE,CMOVP"),  // 255
    Row("0F 4B", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVPO,CMOVNP"),  // 256
    Row("0F 4C", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVL,CMOVNGE"),  // 257
    Row("0F 4D", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVGE,CMOVNL"),  // 258
    Row("0F 4E", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVLE,CMOVNG"),  // 259
    Row("0F 4F", "FF FF", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVG,CMOVNLE"),  // 260
    Row("0F B0", "FF FE", 2, 0x01, RegMem, RegField, NoOperand, 0x08, "CMPXCHG"),  // 261
    Row("0F C7 08", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x09, "CMPXCHG8B"),  // 262
    Row("0F A2", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "CPUID"),  // 263
    Row("0F 08", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "INVD"),  // 264
    Row("0F 02", "FF FF", 2, 0x00, RegField, RegMem, NoOperand, 0x08, "LAR"),  // 265
    Row("0F 03", "FF FF", 2, 0x00, RegField, RegMem, NoOperand, 0x08, "LSL"),  // 266
    // INVLPG takes a memory operand only (0F 01 F8.. are other commands).
    Row("0F 01 38", "FF FF 38", 2, 0x80, MemAny, NoOperand, NoOperand, 0x08, "INVLPG"),  // 267
    Row("0F 09", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "WBINVD"),  // 268
    Row("0F 01 10", "FF FF 38", 2, 0x80, Mem6, NoOperand, NoOperand, 0x08, "LGDT"),  // 269
    Row("0F 01 00", "FF FF 38", 2, 0x00, Mem6, NoOperand, NoOperand, 0x08, "SGDT"),  // 270
    Row("0F 01 18", "FF FF 38", 2, 0x80, Mem6, NoOperand, NoOperand, 0x08, "LIDT"),  // 271
    Row("0F 01 08", "FF FF 38", 2, 0x00, Mem6, NoOperand, NoOperand, 0x08, "SIDT"),  // 272
    Row("0F 00 10", "FF FF 38", 2, 0x80, RegMem16, NoOperand, NoOperand, 0x08, "LLDT"),  // 273
    Row("0F 00 00", "FF FF 38", 2, 0x00, RegMem16, NoOperand, NoOperand, 0x08, "SLDT"),  // 274
    Row("0F 00 18", "FF FF 38", 2, 0x80, RegMem16, NoOperand, NoOperand, 0x08, "LTR"),  // 275
    Row("0F 00 08", "FF FF 38", 2, 0x00, RegMem16, NoOperand, NoOperand, 0x08, "STR"),  // 276
    Row("0F 01 30", "FF FF 38", 2, 0x80, RegMem16, NoOperand, NoOperand, 0x08, "LMSW"),  // 277
    Row("0F 01 20", "FF FF 38", 2, 0x00, RegMem16, NoOperand, NoOperand, 0x08, "SMSW"),  // 278
    Row("0F 00 20", "FF FF 38", 2, 0x00, RegMem16, NoOperand, NoOperand, 0x08, "VERR"),  // 279
    Row("0F 00 28", "FF FF 38", 2, 0x00, RegMem16, NoOperand, NoOperand, 0x08, "VERW"),  // 280
    Row("0F 22 C0", "FF FF C0", 2, 0x80, ControlReg, Reg32Only, NoOperand, 0x08, "MOV"),  // 281
    Row("0F 20 C0", "FF FF C0", 2, 0x00, Reg32Only, ControlReg, NoOperand, 0x08, "MOV"),  // 282
    Row("0F 23 C0", "FF FF C0", 2, 0x80, DebugReg, Reg32Only, NoOperand, 0x08, "MOV"),  // 283
    Row("0F 21 C0", "FF FF C0", 2, 0x80, Reg32Only, DebugReg, NoOperand, 0x08, "MOV"),  // 284
    Row("0F 31", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "RDTSC"),  // 285
    Row("0F 32", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "RDMSR"),  // 286
    Row("0F 30", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "WRMSR"),  // 287
    Row("0F 33", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "RDPMC"),  // 288
    Row("0F AA", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0xA8, "RSM"),  // 289
    Row("0F 0B", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "UD2"),  // 290
    Row("0F 34", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "SYSENTER"),  // 291
    Row("0F 35", "FF FF", 2, 0x80, NoOperand, NoOperand, NoOperand, 0x08, "SYSEXIT"),  // 292
    Row("D6", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "SALC"),  // 293
    Row("D9 F0", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "F2XM1"),  // 294
    Row("D9 E0", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FCHS"),  // 295
    Row("D9 E1", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FABS"),  // 296
    Row("DB E2", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FCLEX"),  // 297
    Row("DB E3", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FINIT"),  // 298
    Row("D9 F6", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FDECSTP"),  // 299
    Row("D9 F7", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FINCSTP"),  // 300
    Row("D9 E4", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FTST"),  // 301
    Row("D9 FA", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FSQRT"),  // 302
    Row("D9 FE", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FSIN"),  // 303
    Row("D9 FF", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FCOS"),  // 304
    Row("D9 FB", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FSINCOS"),  // 305
    Row("D9 F2", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FPTAN"),  // 306
    Row("D9 F3", "FF FF", 2, 0x00, ImplicitSt0, ImplicitSt1, NoOperand, 0x40, "FPATAN"),  // 307
    Row("D9 F8", "FF FF", 2, 0x00, ImplicitSt1, ImplicitSt0, NoOperand, 0x40, "FPREM"),  // 308
    Row("D9 F5", "FF FF", 2, 0x00, ImplicitSt1, ImplicitSt0, NoOperand, 0x40, "FPREM1"),  // 309
    Row("D9 F1", "FF FF", 2, 0x00, ImplicitSt0, ImplicitSt1, NoOperand, 0x40, "FYL2X"),  // 310
    Row("D9 F9", "FF FF", 2, 0x00, ImplicitSt0, ImplicitSt1, NoOperand, 0x40, "FYL2XP1"),  // 311
    Row("D9 FC", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FRNDINT"),  // 312
    Row("D9 E8", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLD1"),  // 313
    Row("D9 E9", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLDL2T"),  // 314
    Row("D9 EA", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLDL2E"),  // 315
    Row("D9 EB", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLDPI"),  // 316
    Row("D9 EC", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLDLG2"),  // 317
    Row("D9 ED", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLDLN2"),  // 318
    Row("D9 EE", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FLDZ"),  // 319
    Row("D9 FD", "FF FF", 2, 0x00, ImplicitSt0, ImplicitSt1, NoOperand, 0x40, "FSCALE"),  // 320
    Row("D9 D0", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FNOP"),  // 321
    Row("DF E0", "FF FF", 2, 0x20, AxOnly, NoOperand, NoOperand, 0x40, "FSTSW"),  // 322
    Row("D9 E5", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FXAM"),  // 323
    Row("D9 F4", "FF FF", 2, 0x00, ImplicitSt0, NoOperand, NoOperand, 0x40, "FXTRACT"),  // 324
    Row("DE D9", "FF FF", 2, 0x00, ImplicitSt0, ImplicitSt1, NoOperand, 0x40, "FCOMPP"),  // 325
    Row("DA E9", "FF FF", 2, 0x00, ImplicitSt0, ImplicitSt1, NoOperand, 0x40, "FUCOMPP"),  // 326
    Row("DD C0", "FF F8", 2, 0x00, FpuInOpcode, NoOperand, NoOperand, 0x40, "FFREE"),  // 327
    Row("DA C0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVB"),  // 328
    Row("DA C8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVE"),  // 329
    Row("DA D0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVBE"),  // 330
    Row("DA D8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVU"),  // 331
    Row("DB C0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVNB"),  // 332
    Row("DB C8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVNE"),  // 333
    Row("DB D0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVNBE"),  // 334
    Row("DB D8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCMOVNU"),  // 335
    Row("DB F0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCOMI"),  // 336
    Row("DF F0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FCOMIP"),  // 337
    Row("DB E8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FUCOMI"),  // 338
    Row("DF E8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FUCOMIP"),  // 339
    Row("D8 C0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FADD"),  // 340
    Row("DC C0", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FADD"),  // 341
    Row("DE C0", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FADDP"),  // 342
    Row("D8 E0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FSUB"),  // 343
    Row("DC E8", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FSUB"),  // 344
    Row("DE E8", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FSUBP"),  // 345
    Row("D8 E8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FSUBR"),  // 346
    Row("DC E0", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FSUBR"),  // 347
    Row("DE E0", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FSUBRP"),  // 348
    Row("D8 C8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FMUL"),  // 349
    Row("DC C8", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FMUL"),  // 350
    Row("DE C8", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FMULP"),  // 351
    Row("D8 D0", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FCOM"),  // 352
    Row("D8 D8", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FCOMP"),  // 353
    Row("DD E0", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FUCOM"),  // 354
    Row("DD E8", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FUCOMP"),  // 355
    Row("D8 F0", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FDIV"),  // 356
    Row("DC F8", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FDIV"),  // 357
    Row("DE F8", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FDIVP"),  // 358
    Row("D8 F8", "FF F8", 2, 0x00, FpuTop, FpuInOpcode, NoOperand, 0x40, "FDIVR"),  // 359
    Row("DC F0", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FDIVR"),  // 360
    Row("DE F0", "FF F8", 2, 0x00, FpuInOpcode, FpuTop, NoOperand, 0x40, "FDIVRP"),  // 361
    Row("D9 C0", "FF F8", 2, 0x00, FpuInOpcode, NoOperand, NoOperand, 0x40, "FLD"),  // 362
    Row("DD D0", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FST"),  // 363
    Row("DD D8", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FSTP"),  // 364
    Row("D9 C8", "FF F8", 2, 0x00, FpuInOpcode, ImplicitSt0, NoOperand, 0x40, "FXCH"),  // 365
    Row("D8 00", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FADD"),  // 366
    Row("DC 00", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FADD"),  // 367
    Row("DA 00", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FIADD"),  // 368
    Row("DE 00", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FIADD"),  // 369
    Row("D8 20", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FSUB"),  // 370
    Row("DC 20", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FSUB"),  // 371
    Row("DA 20", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FISUB"),  // 372
    Row("DE 20", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FISUB"),  // 373
    Row("D8 28", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FSUBR"),  // 374
    Row("DC 28", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FSUBR"),  // 375
    Row("DA 28", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FISUBR"),  // 376
    Row("DE 28", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FISUBR"),  // 377
    Row("D8 08", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FMUL"),  // 378
    Row("DC 08", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FMUL"),  // 379
    Row("DA 08", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FIMUL"),  // 380
    Row("DE 08", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FIMUL"),  // 381
    Row("D8 10", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FCOM"),  // 382
    Row("DC 10", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FCOM"),  // 383
    Row("D8 18", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FCOMP"),  // 384
    Row("DC 18", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FCOMP"),  // 385
    Row("D8 30", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FDIV"),  // 386
    Row("DC 30", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FDIV"),  // 387
    Row("DA 30", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FIDIV"),  // 388
    Row("DE 30", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FIDIV"),  // 389
    Row("D8 38", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FDIVR"),  // 390
    Row("DC 38", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FDIVR"),  // 391
    Row("DA 38", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FIDIVR"),  // 392
    Row("DE 38", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FIDIVR"),  // 393
    Row("DF 20", "FF 38", 1, 0x00, MemBcd, NoOperand, NoOperand, 0x49, "FBLD"),  // 394
    Row("DF 30", "FF 38", 1, 0x00, MemBcd, ImplicitSt0, NoOperand, 0x49, "FBSTP"),  // 395
    Row("DE 10", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FICOM"),  // 396
    Row("DA 10", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FICOM"),  // 397
    Row("DE 18", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FICOMP"),  // 398
    Row("DA 18", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FICOMP"),  // 399
    Row("DF 00", "FF 38", 1, 0x00, MemInt16, NoOperand, NoOperand, 0x41, "FILD"),  // 400
    Row("DB 00", "FF 38", 1, 0x00, MemInt32, NoOperand, NoOperand, 0x41, "FILD"),  // 401
    Row("DF 28", "FF 38", 1, 0x00, Mem64, NoOperand, NoOperand, 0x41, "FILD"),  // 402
    Row("DF 10", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FIST"),  // 403
    Row("DB 10", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FIST"),  // 404
    Row("DF 18", "FF 38", 1, 0x00, MemInt16, ImplicitSt0, NoOperand, 0x41, "FISTP"),  // 405
    Row("DB 18", "FF 38", 1, 0x00, MemInt32, ImplicitSt0, NoOperand, 0x41, "FISTP"),  // 406
    Row("DF 38", "FF 38", 1, 0x00, Mem64, ImplicitSt0, NoOperand, 0x41, "FISTP"),  // 407
    Row("D9 00", "FF 38", 1, 0x00, MemFloat32, NoOperand, NoOperand, 0x41, "FLD"),  // 408
    Row("DD 00", "FF 38", 1, 0x00, MemFloat64, NoOperand, NoOperand, 0x41, "FLD"),  // 409
    Row("DB 28", "FF 38", 1, 0x00, MemFloat80, NoOperand, NoOperand, 0x41, "FLD"),  // 410
    Row("D9 10", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FST"),  // 411
    Row("DD 10", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FST"),  // 412
    Row("D9 18", "FF 38", 1, 0x00, MemFloat32, ImplicitSt0, NoOperand, 0x41, "FSTP"),  // 413
    Row("DD 18", "FF 38", 1, 0x00, MemFloat64, ImplicitSt0, NoOperand, 0x41, "FSTP"),  // 414
    Row("DB 38", "FF 38", 1, 0x00, MemFloat80, ImplicitSt0, NoOperand, 0x41, "FSTP"),  // 415
    Row("D9 28", "FF 38", 1, 0x00, Mem16, NoOperand, NoOperand, 0x40, "FLDCW"),  // 416
    Row("D9 38", "FF 38", 1, 0x00, Mem16, NoOperand, NoOperand, 0x40, "FSTCW"),  // 417
    Row("D9 20", "FF 38", 1, 0x00, MemFpuEnv, NoOperand, NoOperand, 0x40, "FLDENV"),  // 418
    Row("D9 30", "FF 38", 1, 0x00, MemFpuEnv, NoOperand, NoOperand, 0x40, "FSTENV"),  // 419
    Row("DD 20", "FF 38", 1, 0x00, MemFpuState, NoOperand, NoOperand, 0x40, "FRSTOR"),  // 420
    Row("DD 30", "FF 38", 1, 0x00, MemFpuState, NoOperand, NoOperand, 0x40, "FSAVE"),  // 421
    Row("DD 38", "FF 38", 1, 0x00, Mem16, NoOperand, NoOperand, 0x40, "FSTSW"),  // 422
    Row("0F AE 08", "FF FF 38", 2, 0x00, MemFxState, NoOperand, NoOperand, 0x40, "FXRSTOR"),  // 423
    Row("0F AE 00", "FF FF 38", 2, 0x00, MemFxState, NoOperand, NoOperand, 0x40, "FXSAVE"),  // 424
    Row("DB E0", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FENI"),  // 425
    Row("DB E1", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x40, "FDISI"),  // 426
    Row("0F 77", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x30, "EMMS"),  // 427
    Row("0F 6E", "FF FF", 2, 0x00, MmxField, RegMem32, NoOperand, 0x30, "MOVD"),  // 428
    Row("0F 7E", "FF FF", 2, 0x00, RegMem32, MmxField, NoOperand, 0x30, "MOVD"),  // 429
    Row("0F 6F", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "MOVQ"),  // 430
    Row("0F 7F", "FF FF", 2, 0x00, MmxMem, MmxField, NoOperand, 0x30, "MOVQ"),  // 431
    Row("0F 63", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PACKSSWB"),  // 432
    Row("0F 6B", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PACKSSDW"),  // 433
    Row("0F 67", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PACKUSWB"),  // 434
    Row("0F FC", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PADDB"),  // 435
    Row("0F FD", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PADDW"),  // 436
    Row("0F FE", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PADDD"),  // 437
    Row("0F F8", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PSUBB"),  // 438
    Row("0F F9", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PSUBW"),  // 439
    Row("0F FA", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PSUBD"),  // 440
    Row("0F EC", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PADDSB"),  // 441
    Row("0F ED", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PADDSW"),  // 442
    Row("0F E8", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PSUBSB"),  // 443
    Row("0F E9", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PSUBSW"),  // 444
    Row("0F DC", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PADDUSB"),  // 445
    Row("0F DD", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PADDUSW"),  // 446
    Row("0F D8", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PSUBUSB"),  // 447
    Row("0F D9", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PSUBUSW"),  // 448
    Row("0F DB", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "PAND"),  // 449
    Row("0F DF", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "PANDN"),  // 450
    Row("0F 74", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PCMPEQB"),  // 451
    Row("0F 75", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PCMPEQW"),  // 452
    Row("0F 76", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PCMPEQD"),  // 453
    Row("0F 64", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PCMPGTB"),  // 454
    Row("0F 65", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PCMPGTW"),  // 455
    Row("0F 66", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PCMPGTD"),  // 456
    Row("0F F5", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PMADDWD"),  // 457
    Row("0F E5", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PMULHW"),  // 458
    Row("0F D5", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PMULLW"),  // 459
    Row("0F EB", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "POR"),  // 460
    Row("0F F1", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PSLLW"),  // 461
    // The shift-by-constant forms take an MMX register only; the processor
    // has no memory form of them.
    Row("0F 71 30", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x32, "PSLLW"),  // 462
    Row("0F F2", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PSLLD"),  // 463
    Row("0F 72 30", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x34, "PSLLD"),  // 464
    Row("0F F3", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "PSLLQ"),  // 465
    Row("0F 73 30", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x30, "PSLLQ"),  // 466
    Row("0F E1", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PSRAW"),  // 467
    Row("0F 71 20", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x32, "PSRAW"),  // 468
    Row("0F E2", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PSRAD"),  // 469
    Row("0F 72 20", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x34, "PSRAD"),  // 470
    Row("0F D1", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PSRLW"),  // 471
    Row("0F 71 10", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x32, "PSRLW"),  // 472
    Row("0F D2", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PSRLD"),  // 473
    Row("0F 72 10", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x34, "PSRLD"),  // 474
    Row("0F D3", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "PSRLQ"),  // 475
    Row("0F 73 10", "FF FF 38", 2, 0x00, MmxRegOnly, Imm8, NoOperand, 0x30, "PSRLQ"),  // 476
    Row("0F 68", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PUNPCKHBW"),  // 477
    Row("0F 69", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PUNPCKHWD"),  // 478
    Row("0F 6A", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x34, "PUNPCKHDQ"),  // 479
    Row("0F 60", "FF FF", 2, 0x00, MmxField, MmxMem32, NoOperand, 0x31, "PUNPCKLBW"),  // 480
    Row("0F 61", "FF FF", 2, 0x00, MmxField, MmxMem32, NoOperand, 0x32, "PUNPCKLWD"),  // 481
    Row("0F 62", "FF FF", 2, 0x00, MmxField, MmxMem32, NoOperand, 0x34, "PUNPCKLDQ"),  // 482
    Row("0F EF", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x30, "PXOR"),  // 483
    Row("0F 0E", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x30, "FEMMS"),  // 484
    Row("0F 0D 00", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x30, "PREFETCH"),  // 485
    Row("0F 0D 08", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x30, "PREFETCHW"),  // 486
    Row("0F F7", "FF FF", 2, 0x00, MmxField, MmxRegOnly, ImplicitEdi, 0x31, "MASKMOVQ"),  // 487
    Row("0F E7", "FF FF", 2, 0x00, Mem64, MmxField, NoOperand, 0x30, "MOVNTQ"),  // 488
    Row("0F E0", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PAVGB"),  // 489
    Row("0F E3", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PAVGW"),  // 490
    // The general register is in the reg field and the MMX register in r/m,
    // as the processor reads it (like PMOVMSKB).
    Row("0F C5", "FF FF", 2, 0x00, Reg32Field, MmxRegOnly, Imm8, 0x32, "PEXTRW"),  // 491
    Row("0F C4", "FF FF", 2, 0x00, MmxField, RegMem16, Imm8, 0x32, "PINSRW"),  // 492
    Row("0F EE", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PMAXSW"),  // 493
    Row("0F DE", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PMAXUB"),  // 494
    Row("0F EA", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PMINSW"),  // 495
    Row("0F DA", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PMINUB"),  // 496
    Row("0F D7", "FF FF", 2, 0x00, Reg32Field, MmxRegOnly, NoOperand, 0x31, "PMOVMSKB"),  // 497
    Row("0F E4", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x32, "PMULHUW"),  // 498
    Row("0F 18 00", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x30, "PREFETCHNTA"),  // 499
    Row("0F 18 08", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x30, "PREFETCHT0"),  // 500
    Row("0F 18 10", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x30, "PREFETCHT1"),  // 501
    Row("0F 18 18", "FF FF 38", 2, 0x00, Mem64, NoOperand, NoOperand, 0x30, "PREFETCHT2"),  // 502
    Row("0F F6", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0x31, "PSADBW"),  // 503
    Row("0F 70", "FF FF", 2, 0x00, MmxField, MmxMem, Imm8, 0x32, "PSHUFW"),  // 504
    Row("0F AE F8", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x30, "SFENCE"),  // 505
    Row("0F 0F BF", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0xE1, "PAVGUSB"),  // 506
    Row("0F 0F 9E", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFADD"),  // 507
    Row("0F 0F 9A", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFSUB"),  // 508
    Row("0F 0F AA", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFSUBR"),  // 509
    Row("0F 0F AE", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFACC"),  // 510
    Row("0F 0F 90", "FF FF", 2, 0x00, MmxField, Mmx3dMem, NoOperand, 0xE4, "PFCMPGE"),  // 511
    Row("0F 0F A0", "FF FF", 2, 0x00, MmxField, Mmx3dMem, NoOperand, 0xE4, "PFCMPGT"),  // 512
    Row("0F 0F B0", "FF FF", 2, 0x00, MmxField, Mmx3dMem, NoOperand, 0xE4, "PFCMPEQ"),  // 513
    Row("0F 0F 94", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFMIN"),  // 514
    Row("0F 0F A4", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFMAX"),  // 515
    Row("0F 0F 0D", "FF FF", 2, 0x00, Mmx3dField, MmxMem, NoOperand, 0xE4, "PI2FD"),  // 516
    Row("0F 0F 1D", "FF FF", 2, 0x00, MmxField, Mmx3dMem, NoOperand, 0xE4, "PF2ID"),  // 517
    Row("0F 0F 96", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFRCP"),  // 518
    Row("0F 0F 97", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFRSQRT"),  // 519
    Row("0F 0F B4", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFMUL"),  // 520
    Row("0F 0F A6", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFRCPIT1"),  // 521
    Row("0F 0F A7", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFRSQIT1"),  // 522
    Row("0F 0F B6", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFRCPIT2"),  // 523
    Row("0F 0F B7", "FF FF", 2, 0x00, MmxField, MmxMem, NoOperand, 0xE2, "PMULHRW"),  // 524
    Row("0F 0F 1C", "FF FF", 2, 0x00, MmxField, Mmx3dMem, NoOperand, 0xE4, "PF2IW"),  // 525
    Row("0F 0F 8A", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFNACC"),  // 526
    Row("0F 0F 8E", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PFPNACC"),  // 527
    Row("0F 0F 0C", "FF FF", 2, 0x00, Mmx3dField, MmxMem, NoOperand, 0xE4, "PI2FW"),  // 528
    Row("0F 0F BB", "FF FF", 2, 0x00, Mmx3dField, Mmx3dMem, NoOperand, 0xE4, "PSWAPD"),  // 529
    Row("A6", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "CMPSB"),  // 530
    Row("66 A7", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "CMPSW"),  // 531
    Row("A7", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "CMPSD"),  // 532
    Row("AC", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "LODSB"),  // 533
    Row("66 AD", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "LODSW"),  // 534
    Row("AD", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "LODSD"),  // 535
    Row("A4", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "MOVSB"),  // 536
    Row("66 A5", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "MOVSW"),  // 537
    Row("A5", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "MOVSD"),  // 538
    Row("AE", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "SCASB"),  // 539
    Row("66 AF", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "SCASW"),  // 540
    Row("AF", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "SCASD"),  // 541
    Row("AA", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "STOSB"),  // 542
    Row("66 AB", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "STOSW"),  // 543
    Row("AB", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "STOSD"),  // 544
    Row("F3 A4", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP MOVSB"),  // 545
    Row("66 F3 A5", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP MOVSW"),  // 546
    Row("F3 A5", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP MOVSD"),  // 547
    Row("F3 AC", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP LODSB"),  // 548
    Row("66 F3 AD", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP LODSW"),  // 549
    Row("F3 AD", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP LODSD"),  // 550
    Row("F3 AA", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP STOSB"),  // 551
    Row("66 F3 AB", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP STOSW"),  // 552
    Row("F3 AB", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP STOSD"),  // 553
    Row("F3 A6", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPE CMPSB"),  // 554
    Row("66 F3 A7", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPE CMPSW"),  // 555
    Row("F3 A7", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPE CMPSD"),  // 556
    Row("F3 AE", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPE SCASB"),  // 557
    Row("66 F3 AF", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPE SCASW"),  // 558
    Row("F3 AF", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPE SCASD"),  // 559
    Row("F2 A6", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPNE CMPSB"),  // 560
    Row("66 F2 A7", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPNE CMPSW"),  // 561
    Row("F2 A7", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPNE CMPSD"),  // 562
    Row("F2 AE", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPNE SCASB"),  // 563
    Row("66 F2 AF", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPNE SCASW"),  // 564
    Row("F2 AF", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REPNE SCASD"),  // 565
    Row("6C", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "INSB"),  // 566
    Row("66 6D", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "INSW"),  // 567
    Row("6D", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "INSD"),  // 568
    Row("6E", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "OUTSB"),  // 569
    Row("66 6F", "FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "OUTSW"),  // 570
    Row("6F", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x08, "OUTSD"),  // 571
    Row("F3 6C", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP INSB"),  // 572
    Row("66 F3 6D", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP INSW"),  // 573
    Row("F3 6D", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP INSD"),  // 574
    Row("F3 6E", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP OUTSB"),  // 575
    Row("66 F3 6F", "FF FF FF", 2, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP OUTSW"),  // 576
    Row("F3 6F", "FF FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0xB0, "REP OUTSD"),  // 577
    Row("E1", "FF", 1, 0x00, JumpShort, NoOperand, NoOperand, 0x60, "$LOOP*Z"),  // 578
    Row("E0", "FF", 1, 0x00, JumpShort, NoOperand, NoOperand, 0x60, "$LOOP*NZ"),  // 579
    Row("9B", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "FWAIT"),  // 580
    Row("D7", "FF", 1, 0x00, NoOperand, NoOperand, NoOperand, 0x00, "XLATB"),  // 581
    Row("0F C4", "FF FF", 2, 0x00, MmxField, Reg32Only, Imm8, 0x32, "PINSRW"),  // 582
    Row("CD 20", "FF FF", 2, 0x00, VxdService, NoOperand, NoOperand, 0x78, "VxDCall"),  // 583
    Row("70", "F0", 1, 0x10, JumpShort, NoOperand, NoOperand, 0x60, "JCC"),  // 584
    Row("0F 80", "FF F0", 2, 0x10, JumpNear, NoOperand, NoOperand, 0x60, "JCC"),  // 585
    Row("0F 90", "FF F0", 2, 0x10, RegMem8, NoOperand, NoOperand, 0x01, "SETCC"),  // 586
    Row("0F 40", "FF F0", 2, 0x10, RegField, RegMem, NoOperand, 0x00, "CMOVCC"),  // 587
    {0, 0, 0, 0, 0, 0, 0, 0, ""},
};
// clang-format on

const InstructionTemplate VxdCallRow =
    Row("CD 20", "FF FF", 2, 0x00, VxdService, NoOperand, NoOperand, 0x78, "VxDCall");

// Kind 1: Windows 95/98 family; kind 7: processor hazard, only with LOCK.
const InstructionTemplate HazardTable[kHazardRows] = {
    Row("F7 DC", "FF FF", 0, 0, 0, 0, 0, 1, "Win95/98 may crash when NEG ESP is executed"),
    Row("F7 D4", "FF FF", 0, 0, 0, 0, 0, 1, "Win95/98 may crash when NOT ESP is executed"),
    Row("CD 20", "FF FF", 0, 0, 0, 0, 0, 1,
        "Win95/98 may crash when VxD call is executed in user mode"),
    Row("0F C7 C8", "FF FF F8", 0, 0, 0, 0, 0, 7,
        "LOCK CMPXCHG8B may crash some processors when executed"),
};

// Eight 16-bit memory forms, listed in the order of a three-bit field's values. Each pairs its
// register text with a default segment. Every form that names BP defaults to SegSS, and the other
// five default to SegDS.
const AddressingForm Addressing16[8] = {
    {SegDS, "BX+SI"}, {SegDS, "BX+DI"}, {SegSS, "BP+SI"}, {SegSS, "BP+DI"},
    {SegDS, "SI"},    {SegDS, "DI"},    {SegSS, "BP"},    {SegDS, "BX"},
};
// Eight 32-bit forms in the same order. Only the EBP entry and entry 4, which carries no register
// text, default to SegSS; the other six default to SegDS.
const AddressingForm Addressing32[8] = {
    {SegDS, "EAX"}, {SegDS, "ECX"}, {SegDS, "EDX"}, {SegDS, "EBX"},
    {SegSS, ""},    {SegSS, "EBP"}, {SegDS, "ESI"}, {SegDS, "EDI"},
};

namespace {

// Candidate index. A command value's bucket is its first byte, or, when the
// first byte is 0F, F2 or F3 (two-byte opcodes and the REP forms), the pair of
// its first two bytes. Each bucket lists, in table order, the rows whose
// pattern agrees with the bucket's bytes.
constexpr int kBuckets = 256 * 4;

// Gives the block a first byte's buckets live in. Ordinary bytes get 0, and their bucket is the
// byte itself. 0F, F2 and F3 get 1, 2 and 3, each owning 256 buckets, one per second byte. So
// buckets 0-255 are plain first bytes, 256-511 are 0F xx, 512-767 are F2 xx and 768-1023 are F3
// xx, which is why kBuckets is 256 * 4. Example: F3 A5 lands in 3 * 256 + 0xA5 = 933, while F6
// lands in bucket 246. Buckets 0x0F, 0xF2 and 0xF3 themselves are never filled.
constexpr int SecondByteSlot(uint32_t b0) {
    return b0 == 0x0F ? 1 : b0 == 0xF2 ? 2 : b0 == 0xF3 ? 3 : 0;
}

// Decides whether a row belongs to one bucket. The bucket's fixed bytes are rebuilt and compared
// with the row's code only on bits selected by both the row's mask and the bucket's width. Bits
// the row leaves open never exclude it, and pattern bytes past the bucket's width are ignored.
// Membership is therefore a necessary test, not a full match.
constexpr bool RowInBucket(const InstructionTemplate& row, int bucket) {
    // bytes holds the bucket's fixed bytes; mask is the width, 0xFF for a one-byte bucket and
    // 0xFFFF for a block bucket, so nothing the bucket does not fix can exclude a row.
    uint32_t bytes, mask;
    if (bucket < 256) {
        // One-byte bucket: the bucket number is the first byte itself, so bucket 0x8B stands for
        // every command starting with 8B.
        bytes = uint32_t(bucket);
        mask = 0xFF;
    } else {
        // The block is chosen by range: 256-511 gives 0F, 512-767 gives F2 and 768-1023 gives F3.
        uint32_t first = bucket < 512 ? 0x0F : bucket < 768 ? 0xF2 : 0xF3;
        // The prefix byte goes in bits 0-7 and the second byte in bits 8-15, the same layout as
        // the rows. Bucket 388 rebuilds as 0x0F | 0x84 << 8 = 0x840F, the bytes 0F 84.
        bytes = first | uint32_t(bucket % 256) << 8;
        // Both fixed bytes count. A row whose second pattern byte is only partly masked, such as
        // "0F 80"/"FF F0", is tested only on the bits it fixes.
        mask = 0xFFFF;
    }
    // Example: the BSWAP row "0F C8"/"FF F8" against bucket 0F CB gives 0xCB0F ^ 0xC80F = 0x0300,
    // and 0x0300 & 0xF8FF & 0xFFFF = 0, so the row joins all eight buckets 0F C8 to 0F CF. Against
    // 0F D0 the XOR is 0x1800, which survives the mask, so the row stays out. The third byte of
    // "0F BA 20"/"FF FF 38" is cut off by the 0xFFFF width, so that row joins bucket 0F BA
    // whatever the command's reg field holds.
    return ((bytes ^ row.matchCode) & row.matchMask & mask) == 0;
}

// Rows of one dialect that can match a first byte b0 (and second byte).
template <typename Visit>
constexpr void ForEachEntry(Dialect dialect, Visit visit) {
    // Calls visit(bucket, row) once for every bucket a row belongs to. Rows form the outer loop,
    // and every visit for one row happens before any for the next row. That order is what keeps
    // each bucket's rows in table order when BuildIndex fills them. Only rows below
    // kInstructionRows are walked, so the terminator entry is never filed. A row whose first-byte
    // mask admits both a block byte and ordinary bytes is filed in both kinds of bucket. In this
    // file the walk only runs during constant evaluation.
    for (size_t r = 0; r < kInstructionRows; ++r) {
        // A row that RowInDialect rejects for this dialect is filed nowhere, so that dialect's
        // lookups can never offer it as a candidate.
        if (!RowInDialect(r, dialect)) continue;
        const InstructionTemplate& row = InstructionTable[r];
        // Every first byte is tried instead of decoding the mask, so a row with a partial
        // first-byte mask is filed under each byte it accepts.
        for (uint32_t b0 = 0; b0 < 256; ++b0) {
            // Only the first byte is tested here, under the row's first-byte mask. The ADD row "80
            // 00"/"FC 38" passes for 80, 81, 82 and 83, and the PUSH row "50"/"F8" for 50 to 57. A
            // row whose first-byte mask is FF passes for its own byte alone.
            if (((b0 ^ row.matchCode) & row.matchMask & 0xFF) != 0) continue;
            // For 0F, F2 and F3 the row is filed per agreeing second byte instead. For any other
            // first byte, the row's later pattern bytes play no part in where it is filed.
            int slot = SecondByteSlot(b0);
            if (!slot) {
                // Ordinary first byte: the bucket number is the byte value itself, and the row is
                // visited exactly once for it.
                visit(int(b0), r);
                continue;
            }
            // All 256 second bytes go through RowInBucket, which repeats the first-byte test
            // inside its 16-bit compare. "0F 80"/"FF F0" is filed under the sixteen buckets 0F 80
            // to 0F 8F, after any earlier rows for the same bytes. This costs up to 256 tests per
            // accepted block byte per row, all at compile time.
            for (int b1 = 0; b1 < 256; ++b1)
                if (RowInBucket(row, slot * 256 + b1)) visit(slot * 256 + b1, r);
        }
    }
}

// Number of (bucket, row) pairs ForEachEntry produces for a dialect, which is the length of that
// dialect's rows array. A row counts once per bucket it joins: "B0"/"F0" adds 16, "0F C8"/"FF F8"
// adds 8, and a one-byte row with mask FF adds 1.
constexpr size_t CountEntries(Dialect dialect) {
    size_t n = 0;
    // Runs the same walk BuildIndex uses, with a visitor that ignores its arguments, so the count
    // and the fill cannot disagree about which pairs exist.
    ForEachEntry(dialect, [&](int, size_t) { ++n; });
    return n;
}

// Compressed bucket-to-rows map: bucket b's rows are rows[start[b]] up to but not including
// rows[start[b + 1]]. Both arrays hold uint16_t, so every row number and the total entry count N
// must stay below 65536 for the offsets to be exact.
template <size_t N>
struct RowIndex {
    // kBuckets + 1 offsets, so that the last bucket, 1023, also has an end in start[1024]. Once
    // BuildIndex is done, that final entry equals N.
    std::array<uint16_t, kBuckets + 1> start{};
    // Row numbers of every bucket laid end to end, bucket 0 first, with each bucket's run in table
    // order.
    std::array<uint16_t, N> rows{};
};

// Counting sort over ForEachEntry in two passes that must see the same visits. N has to equal
// CountEntries for the same dialect, as the constants below arrange. With fewer slots than visits,
// the placing pass would write past the end of rows. With more, the unused tail would hold zeros
// that no bucket's range covers.
template <size_t N>
constexpr RowIndex<N> BuildIndex(Dialect dialect) {
    // Member initializers start every offset and row slot at zero.
    RowIndex<N> index;
    // Counting pass: bucket b's size goes into start[b + 1], so start[0] stays 0 and the one-place
    // shift is built in.
    ForEachEntry(dialect, [&](int bucket, size_t) { ++index.start[size_t(bucket) + 1]; });
    // A running sum turns sizes into first offsets. Example with sizes 1, 0, 2 for buckets 0, 1,
    // 2: start goes from 0, 1, 0, 2 to 0, 1, 1, 3. Bucket 1 is then empty and bucket 2 owns
    // rows[1] and rows[2].
    for (int b = 0; b < kBuckets; ++b) index.start[size_t(b) + 1] += index.start[size_t(b)];
    // Count of rows already placed per bucket. start[b] + fill[b] is the bucket's next free slot,
    // and fill[b] ends equal to the bucket's size.
    std::array<uint16_t, kBuckets> fill{};
    // Rows are visited in table order, so each bucket comes out in table order.
    ForEachEntry(dialect, [&](int bucket, size_t row) {
        size_t b = size_t(bucket);
        // Places the row at the bucket's next slot and advances that bucket's cursor; the row
        // number is narrowed to uint16_t.
        index.rows[index.start[b] + fill[b]++] = uint16_t(row);
    });
    // Returned into constexpr variables below, so the whole index is computed during compilation.
    return index;
}

// Entry counts per dialect are computed at compile time and used as each index's array length, so
// the two dialects may differ in size.
constexpr size_t kEvo1Entries = CountEntries(Dialect::Evo1);
// Both public lookups fall back to the Evo2 index for any dialect other than Evo1.
constexpr size_t kEvo2Entries = CountEntries(Dialect::Evo2);
// The indexes are constants with no construction at run time. Evo1 and Evo2 each get their own,
// because RowInDialect can admit different rows for them.
constexpr RowIndex<kEvo1Entries> kEvo1Index = BuildIndex<kEvo1Entries>(Dialect::Evo1);
constexpr RowIndex<kEvo2Entries> kEvo2Index = BuildIndex<kEvo2Entries>(Dialect::Evo2);

// Block base per first byte: 256 for 0F, 512 for F2, 768 for F3 and 0 for every other byte. It is
// built at compile time so that BucketOf pays one table read instead of SecondByteSlot's
// comparison chain. The largest value, 768, fits uint16_t.
constexpr std::array<uint16_t, 256> kSlotBase = [] {
    std::array<uint16_t, 256> slots{};
    for (uint32_t b = 0; b < 256; ++b) slots[b] = uint16_t(SecondByteSlot(b) * 256);
    return slots;
}();

// Bucket of a command value. Only the low 16 bits are read, bits 0-7 as the first byte and bits
// 8-15 as the second. Bytes 0F 84 give 256 + 0x84 = 388, and bytes F3 A5 give 768 + 0xA5 = 933.
// Bytes 8B C0 give 0x8B, because 8B opens no block and its second byte is ignored.
size_t BucketOf(uint32_t value) {
    uint32_t b0 = value & 0xFF;
    uint32_t slot = kSlotBase[b0];
    // A zero base means an ordinary first byte, which is its own bucket. Block buckets start at
    // 256, so the two ranges never collide.
    return slot ? slot + ((value >> 8) & 0xFF) : b0;
}

// Row numbers of the bucket a command value falls in, as a view into the index. The view is empty
// when the dialect has no row agreeing with those leading bytes.
template <size_t N>
std::span<const uint16_t> Bucket(const RowIndex<N>& index, uint32_t value) {
    // The same bucket number ForEachEntry filed under, so lookup and filing agree.
    size_t b = BucketOf(value);
    // The length is the gap between neighbouring offsets, which is never negative because the
    // running sum only grows.
    return {index.rows.data() + index.start[b], size_t(index.start[b + 1] - index.start[b])};
}

// Per bucket, its first row when the bucket's bytes alone match it (no
// ModRM or later byte in its pattern): every value of the bucket then
// decodes to that row. kInstructionRows otherwise.
template <size_t N>
constexpr std::array<uint16_t, kBuckets> BuildDirect(const RowIndex<N>& index) {
    // Each bucket member already agrees with the bucket's fixed bytes, as ForEachEntry and
    // RowInBucket checked under its mask. If the first member's mask selects no bit beyond those
    // bytes, that agreement is a full match for every command in the bucket. As the earliest
    // candidate it would win any scan, so the scan can be skipped. In the F3 block, a bucket
    // headed by a REP row such as "F3 A4"/"FF FE" fixes exactly its two bytes and is direct.
    std::array<uint16_t, kBuckets> direct{};
    // Every bucket is visited, including the never-filled 0x0F, 0xF2 and 0xF3, which fall into the
    // empty case.
    for (int b = 0; b < kBuckets; ++b) {
        // Default for buckets that need a scan or are empty: kInstructionRows, the value DirectRow
        // returns when it has no row to name.
        direct[size_t(b)] = uint16_t(kInstructionRows);
        // An empty bucket has nothing to shortcut, so it keeps the default.
        if (index.start[size_t(b)] == index.start[size_t(b) + 1]) continue;
        // Only the first member is considered. A later member with a short mask can never be
        // direct, because an earlier member with a longer pattern might match first. Bucket 90
        // shows this: if NOP "90"/"FF" heads it, the XCHG row "90"/"F8" comes second and can win
        // bucket 91 but never bucket 90.
        uint16_t first = index.rows[index.start[size_t(b)]];
        // Bits past the bucket's fixed bytes: above bit 7 for one-byte buckets, and above bit 15
        // for the 0F, F2 and F3 blocks.
        uint32_t beyond = b < 256 ? 0xFFFFFF00u : 0xFFFF0000u;
        // Examples: if bucket 90 starts with NOP "90"/"FF", mask 0xFF has nothing beyond bit 7, so
        // 90 is direct. If bucket 80 starts with ADD "80 00"/"FC 38", mask 0x38FC reaches bits
        // 11-13, so 80 needs a scan. If bucket 0F 84 starts with "0F 84"/"FF FF", mask 0xFFFF
        // stays inside bits 0-15, so it is direct.
        if ((InstructionTable[first].matchMask & beyond) == 0) direct[size_t(b)] = first;
    }
    return direct;
}

// Direct tables per dialect, built at compile time from the matching index and read with the same
// bucket numbers.
constexpr std::array<uint16_t, kBuckets> kEvo1Direct = BuildDirect(kEvo1Index);
constexpr std::array<uint16_t, kBuckets> kEvo2Direct = BuildDirect(kEvo2Index);

}  // namespace

// Candidate rows, in table order, for the bucket of value's first one or two bytes; any dialect
// other than Evo1 reads the Evo2 index. Membership only says the leading bytes agree, so the
// caller still has to test each row's full code and mask, including later bytes. Example: bytes 80
// 38 05 fall in bucket 80. If it starts with ADD "80 00"/"FC 38", that row fails the full test,
// because 0x38 & 0x38 is not 0x00, and CMP "80 38" is the first row that passes.
std::span<const uint16_t> CandidateRows(uint32_t value, Dialect dialect) {
    return dialect == Dialect::Evo1 ? Bucket(kEvo1Index, value) : Bucket(kEvo2Index, value);
}

// Row number that value's bucket alone decides, or kInstructionRows when the caller has to scan
// CandidateRows instead. As there, any dialect other than Evo1 uses the Evo2 table, and only the
// low 16 bits of value are read. Example: if bucket 50 is headed by PUSH "50"/"F8", every value
// starting 50 to 57 returns that row with no scan.
size_t DirectRow(uint32_t value, Dialect dialect) {
    return (dialect == Dialect::Evo1 ? kEvo1Direct : kEvo2Direct)[BucketOf(value)];
}

}  // namespace x86
