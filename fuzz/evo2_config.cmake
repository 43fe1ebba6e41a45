# evo2's configuration input: any text through the XML reader (walked,
# written and read back), and any text as evo.cfg through a recording builder.
evo_fuzz_target(fuzz_xml ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xml.cpp evo2_logic)
evo_fuzz_target(fuzz_config ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_config.cpp evo2_logic)
