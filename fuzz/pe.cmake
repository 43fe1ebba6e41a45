evo_fuzz_target(fuzz_pe ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pe.cpp evo_pe evo_allocation_count)
