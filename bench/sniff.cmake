# evo sniff's work per file (open, both stages of the sniffer) over a folder.
add_executable(sniff_bench ${CMAKE_CURRENT_SOURCE_DIR}/sniff_bench.cpp)
target_link_libraries(sniff_bench PRIVATE evo2_logic benchmark::benchmark)
target_compile_definitions(sniff_bench PRIVATE EVO_FIXTURE_DIR="${EVO_FIXTURE_DIR}"
  EVO2_DATA_DIR="${CMAKE_SOURCE_DIR}/evo2/data")
