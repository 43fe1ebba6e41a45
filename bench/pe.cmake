add_executable(pe_load_bench ${CMAKE_CURRENT_SOURCE_DIR}/pe_load_bench.cpp)
target_link_libraries(pe_load_bench PRIVATE evo_pe benchmark::benchmark)
