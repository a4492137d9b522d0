# The libFuzzer target of the engine (clang only): SPEC bytes into chart
# records, the plot laid out and drained. CTest replays its seeds.
target_compile_options(plotsmith_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
set_target_properties(plotsmith PROPERTIES EXCLUDE_FROM_ALL ON)
add_executable(plotsmith_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
target_compile_options(plotsmith_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(plotsmith_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(plotsmith_fuzz PRIVATE plotsmith_core docsuite_chartspec)
add_dependencies(plotsmith_fuzz depthmill)
add_test(NAME plotsmith_fuzz_seeds COMMAND plotsmith_fuzz -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
