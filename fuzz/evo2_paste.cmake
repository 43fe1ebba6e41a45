# Block clipboard text through the parser, and what parses through paste.
evo_fuzz_target(fuzz_clipboard ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_clipboard.cpp evo2_logic)
