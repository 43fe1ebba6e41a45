// A broad table of source lines built from the instruction table itself:
// every row's names with operands of each kind the row accepts (registers,
// memory with and without SIB, 8- and 32-bit displacements, immediates at the
// edges of their ranges, destinations near and far).
#pragma once

#include <string>
#include <vector>

#include "engine/asm_encoder.h"
#include "engine/instruction_table.h"

namespace asmtest {

// Returns the operand texts tried for one operand kind of the instruction table. Kinds not listed
// give an empty list, so in GeneratedLines a row with such an operand yields no lines at all,
// because the cross product with an empty list is empty.
inline std::vector<std::string> OperandSamples(uint8_t kind) {
    using namespace x86;
    // The memory forms cover bases that force extra encoding (EBP, ESP), displacements on both
    // sides of the 8-bit edge (7F/80, -80), a 32-bit displacement, an absolute address, an index
    // with no base, scales 1 to 8, and segment overrides.
    const std::vector<std::string> memory = {
        "[EAX]",          "[EBP]",         "[ESP]",          "[EBP+8]",        "[EBX-80]",
        "[ESI+7F]",       "[EDI+80]",      "[ECX+12345678]", "[402000]",       "[EAX+ECX]",
        "[EBP+ESI*4+10]", "[ESP+EAX*8-4]", "[EAX*2]",        "[EDX*4+401000]", "FS:[0]",
        "SS:[EAX+EBX*2]", "DS:[EBP-4]",    "[EDX+EDX*2]",    "ES:[ESP+100]"};
    // Prefixes each of the 19 memory forms with a size keyword. For example, "WORD" turns "[EAX]"
    // into "WORD PTR [EAX]".
    auto sized = [&](const char* size) {
        std::vector<std::string> out;
        for (const auto& m : memory) out.push_back(std::string(size) + " PTR " + m);
        return out;
    };
    // Takes the first list by value, so chained calls append to a copy and leave gen and the sized
    // lists unchanged.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> gen32 = {"EAX", "ECX", "ESP", "EBP", "EDI"};
    const std::vector<std::string> gen = {"EAX", "ECX", "ESP", "EBP", "EDI",
                                          "AX",  "SI",  "AL",  "BH"};
    switch (kind) {
        case RegField:
        case RegInOpcode:
            return gen;
        case Reg32Field:
            return {"EAX", "EDX", "EDI"};
        case Accumulator:
            return {"AL", "AX", "EAX"};
        case AxOnly:
            return {"AX"};
        case DxPort:
            return {"DX"};
        case ClCount:
            return {"CL"};
        case FpuTop:
            return {"ST", "ST(0)"};
        case FpuInOpcode:
            return {"ST(0)", "ST(1)", "ST(7)"};
        case MmxField:
        case Mmx3dField:
            return {"MM0", "MM5"};
        case RegMem:
            // 9 registers plus 3 sizes × 19 memory forms gives 66 samples.
            return join(join(join(gen, sized("DWORD")), sized("WORD")), sized("BYTE"));
        case RegMem8:
            return join({"AL", "DH"}, sized("BYTE"));
        case RegMem16:
            return join({"AX", "DI"}, sized("WORD"));
        case RegMem32:
        case NearDest:
            return join(gen32, sized("DWORD"));
        case Reg32Only:
            return gen32;
        case MmxMem:
        case Mmx3dMem:
            return join({"MM1", "MM7"}, sized("QWORD"));
        case MmxRegOnly:
        case Mmx3dRegOnly:
            return {"MM2", "MM6"};
        case MemAny:
        case MemFpuEnv:
        case MemFpuState:
        case MemFxState:
            return memory;
        case MemFarPtr:
        case MemFarDest:
        case Mem6:
            return sized("FWORD");
        case MemBounds:
        case Mem64:
        case MemFloat64:
            return sized("QWORD");
        case MemInt16:
        case Mem16:
            return sized("WORD");
        case MemInt32:
        case MemFloat32:
            return sized("DWORD");
        case MemBcd:
        case MemFloat80:
            return sized("TBYTE");
        case StringSource:
            return {"BYTE PTR [ESI]", "DWORD PTR [ESI]", "WORD PTR FS:[ESI]"};
        case StringDest:
            return {"BYTE PTR ES:[EDI]", "DWORD PTR [EDI]", "WORD PTR ES:[EDI]"};
        case XlatTable:
            return {"[EBX+AL]", "BYTE PTR ES:[EBX+AL]"};
        case Imm:
        case ImmUnsigned:
            // These values sit at the edges of the signed and unsigned 8-, 16- and 32-bit ranges,
            // so each row's immediate-size choice and its rejection of values that are too large
            // are both exercised.
            return {"0",   "1",    "7F",   "80",    "-80",      "-81", "0FF",
                    "100", "7FFF", "8000", "0FFFF", "12345678", "-1",  "0FFFFFFF0"};
        case VxdService:
            return {"1", "12345", "8001"};
        case Imm8Signed:
            return {"0", "7F", "-80"};
        case ConstOne:
            return {"1"};
        case ShiftCount:
        case Imm8:
            return {"0", "1F", "0FF", "-80"};
        case Imm16:
            return {"0", "8", "0FFFF"};
        case AbsAddress:
            return {"[402000]", "FS:[10]", "DWORD PTR [0]"};
        case JumpShort:
        case JumpNear:
            // Includes an explicit SHORT form next to bare destinations.
            return {"401000", "401081", "400F80", "402000", "SHORT 401010"};
        case FarPointer:
            return {"1B:401000"};
        case SegField:
        case SegInOpcode:
            return {"ES", "CS", "SS", "DS", "FS", "GS"};
        case ControlReg:
            return {"CR0", "CR3"};
        case DebugReg:
            return {"DR0", "DR7"};
        default:
            return {};
    }
}

// Names a row accepts, spelled for size-suffix mode 0.
inline std::vector<std::string> RowNames(const char* pattern) {
    std::vector<std::string> names;
    // Only the names are kept; the int passed to the callback is ignored.
    x86::ForEachAcceptedName(pattern, [&](std::string name, int) { names.push_back(name); });
    return names;
}

// Every row: every name, crossed with the samples of its explicit operands.
inline std::vector<std::string> GeneratedLines() {
    std::vector<std::string> lines;
    // Each line built here is a name followed by one sample per explicit operand. A row with two
    // operands of 66 and 14 samples gives 924 lines for every name it accepts.
    for (size_t row = 0; row < x86::kInstructionRows; ++row) {
        const auto& t = x86::InstructionTable[row];
        std::vector<std::vector<std::string>> operands;
        for (uint8_t kind : {t.operand1, t.operand2, t.operand3}) {
            // Operand kinds stop at the first empty slot. Implicit kinds are not written in the
            // source text either, so they also end the list.
            if (kind == 0 || kind >= x86::FirstImplicit) break;
            operands.push_back(OperandSamples(kind));
        }
        for (const std::string& name : RowNames(t.mnemonic)) {
            std::vector<std::string> partial = {name};
            for (size_t i = 0; i < operands.size(); ++i) {
                std::vector<std::string> next;
                for (const auto& p : partial)
                    for (const auto& o : operands[i]) next.push_back(p + (i ? "," : " ") + o);
                partial = std::move(next);
            }
            lines.insert(lines.end(), partial.begin(), partial.end());
        }
    }
    return lines;
}

}  // namespace asmtest
