# The string list on a 20 MB image: all strings, the code's references, and
# the strings the code refers to.
if(TARGET evo2_logic)
  add_executable(ascii_strings_bench ${CMAKE_CURRENT_SOURCE_DIR}/ascii_strings_bench.cpp)
  target_link_libraries(ascii_strings_bench PRIVATE evo2_logic benchmark::benchmark)
  target_compile_definitions(ascii_strings_bench PRIVATE EVO_FIXTURE_DIR="${EVO_FIXTURE_DIR}")
  add_dependencies(ascii_strings_bench fixtures)
endif()
