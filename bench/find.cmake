# Find: one search over a 10 MB code section that finds nothing (the worst
# case), with the first-byte filter beside the plain rule.
if(TARGET evo2_logic)
  add_executable(find_bench ${CMAKE_CURRENT_SOURCE_DIR}/find_bench.cpp)
  target_link_libraries(find_bench PRIVATE evo2_logic benchmark::benchmark)
  target_compile_definitions(find_bench PRIVATE EVO_FIXTURE_DIR="${EVO_FIXTURE_DIR}")
  add_dependencies(find_bench fixtures)
endif()
