/*
 * Assembles one line at an address into its shortest encoding in the Evo1 dialect.
 */
#include "evo1/common.h"

#include "engine/asm_encoder.h"

namespace evo1 {

x86::AsmResult AssembleAt(std::string_view line, uint32_t address) {
    return x86::AssembleShortest(line, address, {.dialect = x86::Dialect::Evo1});
}

}  // namespace evo1
