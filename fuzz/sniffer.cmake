# sigs.dat: any text against any entry bytes through evo2's sniffer.
evo_fuzz_target(fuzz_sigs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_sigs.cpp evo2_logic)
