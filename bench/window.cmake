# The main window: a key press through the action, the editor's refresh and
# the repaint of a 126-row view (offscreen platform).
if(TARGET evo2_ui)
  add_executable(window_bench ${CMAKE_CURRENT_SOURCE_DIR}/window_bench.cpp)
  target_link_libraries(window_bench PRIVATE evo2_ui benchmark::benchmark)
  target_compile_definitions(window_bench PRIVATE EVO2_PROGRAM_DIR="${CMAKE_BINARY_DIR}/evo2")
  add_dependencies(window_bench evo2_data evo2_default)
endif()
