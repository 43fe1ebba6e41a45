# Assembler speed: AssembleShortest over the samples' decoded text, and the
# whole-process comparison with nasm and GNU as (bench/asm_compare.sh).
add_executable(asm_bench ${CMAKE_CURRENT_SOURCE_DIR}/asm_bench.cpp)
target_link_libraries(asm_bench PRIVATE evo_engine benchmark::benchmark)
target_compile_definitions(asm_bench PRIVATE EVO_FIXTURE_DIR="${EVO_FIXTURE_DIR}")
add_dependencies(asm_bench fixtures)
