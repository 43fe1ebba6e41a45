# sigs.dat and users' signature collections: any text against any entry
# bytes through evo2's sniffer.
evo_fuzz_target(fuzz_sigs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_sigs.cpp evo2_logic)
# Any bytes as a PE image through both stages of the sniffer.
evo_fuzz_target(fuzz_sniff_image ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_sniff_image.cpp evo2_logic)
