# The editor: one keystroke in the instruction text through re-assembly and a
# full refresh, and opening a large DLL to its first composed page.
if(TARGET evo2_logic)
  add_executable(editor_bench ${CMAKE_CURRENT_SOURCE_DIR}/editor_bench.cpp)
  target_link_libraries(editor_bench PRIVATE evo2_logic benchmark::benchmark)
  target_compile_definitions(editor_bench PRIVATE EVO_FIXTURE_DIR="${EVO_FIXTURE_DIR}")
  add_dependencies(editor_bench fixtures)
endif()
