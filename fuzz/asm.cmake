# Assembler: arbitrary source lines, and decode -> text -> assemble -> decode.
evo_fuzz_target(fuzz_asm fuzz_asm.cpp evo_engine)
evo_fuzz_target(fuzz_asm_reencode fuzz_asm_reencode.cpp evo_engine)
