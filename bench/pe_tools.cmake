add_executable(pe_tools_bench ${CMAKE_CURRENT_SOURCE_DIR}/pe_tools_bench.cpp)
target_link_libraries(pe_tools_bench PRIVATE evo2_logic benchmark::benchmark)
