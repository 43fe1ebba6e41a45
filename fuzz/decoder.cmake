# DecodeInstruction in every mode and dialect with random switches and sizes,
# and FindPrecedingInstruction over the same bytes.
evo_fuzz_target(fuzz_decoder ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_decoder.cpp evo_engine)
