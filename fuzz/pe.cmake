# Small inputs keep the run fast (the sample programs among the seeds are
# taken up to the cap); the dictionary holds the PE field values that matter.
set(EVO_FUZZ_OPTIONS_fuzz_pe -max_len=16384 -dict=${CMAKE_CURRENT_SOURCE_DIR}/dict/fuzz_pe.dict)
evo_fuzz_target(fuzz_pe ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pe.cpp evo_pe evo_allocation_count)
