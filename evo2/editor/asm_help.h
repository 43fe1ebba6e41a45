// The editor's bridge to the engine for everything that needs more than one
// decode: the shortest encoding of a line, the address one line or one page
// above the view, names for the numbers in an instruction, the target
// information line and the jump marks.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "engine/asm_encoder.h"
#include "engine/decoder.h"
#include "evo2/editor/document.h"

namespace evo2 {

class TAsmHelp {
  public:
    // The engine's shortest encoding of `source` at `address`. Returns null
    // on success, else the error text (valid until the next call).
    const char* AssembleShortest(const char* source, uint32_t address, bool rejectWildcards,
                                 x86::EncodedInstruction& result);

    uint32_t PreviousLineAddress(const Tdocinfo& doc) const;
    uint32_t PreviousPageAddress(const Tdocinfo& doc) const;

    void BuildImportNames(const Tdocinfo& doc);
    // "DLL!Function" or "<JMP DLL!Function>" for a target; null when none.
    // The text is owned by the name map.
    const std::string* ReferenceName(const Tdocinfo& doc, uint32_t target);
    // A printable run of 4 or more characters at the target; null when none.
    // The text lives until the next call.
    const std::string* ReferenceString(const Tdocinfo& doc, uint32_t target);
    // Information line 3 for the cursor row's target ("" when it has none);
    // a target on the page also gets its jump marks drawn into the rows.
    std::string TargetInfo(Tdocinfo& doc);

    const std::map<uint32_t, std::string>& NameMap() const { return nameMap_; }

  private:
    uint32_t PrecedingAddress(const Tdocinfo& doc, int count, uint32_t hexStep) const;
    void DrawJumpMarks(Tdocinfo& doc, uint32_t target);

    std::map<uint32_t, std::string> nameMap_;
    std::string referenceString_;
    char errorText_[x86::kAsmErrorTextSize] = "";
};

}  // namespace evo2
