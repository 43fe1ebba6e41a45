# Decoder speed against Zydis and Capstone over the sample programs' code.
find_package(zydis REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAPSTONE REQUIRED IMPORTED_TARGET capstone)
add_executable(decoder_bench ${CMAKE_CURRENT_SOURCE_DIR}/decoder_bench.cpp)
target_link_libraries(decoder_bench PRIVATE evo_engine Zydis::Zydis PkgConfig::CAPSTONE
                      benchmark::benchmark)
target_compile_definitions(decoder_bench PRIVATE EVO_FIXTURE_DIR="${EVO_FIXTURE_DIR}")
add_dependencies(decoder_bench fixtures)
