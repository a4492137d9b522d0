# The libFuzzer target of the reader (clang only): bytes into startSrcPDF,
# every page drained. Its seeds are the test fixtures; CTest replays them.
find_package(ZLIB REQUIRED)
# Only the reader's own code is instrumented; the plug-in's shared library is
# not built in a fuzzing tree (clang does not link the sanitizer runtime into
# shared libraries).
foreach(t IN ITEMS leafwright_core ${LEAFWRIGHT_STAGES})
  target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endforeach()
set_target_properties(leafwright PROPERTIES EXCLUDE_FROM_ALL ON)
add_executable(leafwright_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
target_compile_options(leafwright_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(leafwright_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(leafwright_fuzz PRIVATE leafwright_core docsuite_host)
if(TARGET rastermill)
  add_dependencies(leafwright_fuzz rastermill)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds.cmake)
add_dependencies(leafwright_fuzz leafwright_fuzz_corpus)
# Replays the seeds once each: no random fuzzing in CI.
add_test(NAME leafwright_fuzz_seeds COMMAND leafwright_fuzz -runs=0 ${LEAFWRIGHT_SEEDS})

# The embedded TrueType reader's own target.
add_executable(leafwright_truetype_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fonts/truetype_fuzz.cpp)
target_include_directories(leafwright_truetype_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(leafwright_truetype_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(leafwright_truetype_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(leafwright_truetype_fuzz PRIVATE leafwright_fonts)
add_dependencies(leafwright_truetype_fuzz leafwright_truetype_corpus)
add_test(NAME leafwright_truetype_fuzz_seeds COMMAND leafwright_truetype_fuzz -runs=0 ${LEAFWRIGHT_TRUETYPE_SEEDS})
