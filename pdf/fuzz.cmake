# The libFuzzer target of the reader (clang only): bytes into startSrcPDF,
# every page drained. Its seeds are the test fixtures; CTest replays them.
find_package(ZLIB REQUIRED)
# Only the reader's own code is instrumented; the plug-in's shared library is
# not built in a fuzzing tree (clang does not link the sanitizer runtime into
# shared libraries).
target_compile_options(leafwright_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
set_target_properties(leafwright PROPERTIES EXCLUDE_FROM_ALL ON)
add_executable(leafwright_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
target_compile_options(leafwright_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(leafwright_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(leafwright_fuzz PRIVATE leafwright_core docsuite_host)
if(TARGET rastermill)
  add_dependencies(leafwright_fuzz rastermill)
endif()

add_executable(leafwright_fuzz_seeds ${CMAKE_CURRENT_SOURCE_DIR}/entry_seeds_fuzz.cpp)
target_include_directories(leafwright_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(leafwright_fuzz_seeds PRIVATE ZLIB::ZLIB)
set(LEAFWRIGHT_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds)
# Content-stream seeds kept as files: form cycles, deep q, long operand lists,
# inline images without EI, indexed colour spaces that loop.
file(GLOB LEAFWRIGHT_CONTENT_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/seeds/*.pdf)
add_custom_command(OUTPUT ${LEAFWRIGHT_SEEDS}/classic-3p.pdf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LEAFWRIGHT_SEEDS}
  COMMAND leafwright_fuzz_seeds ${LEAFWRIGHT_SEEDS}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/samples/sample.pdf ${LEAFWRIGHT_SEEDS}/sample.pdf
  COMMAND ${CMAKE_COMMAND} -E copy ${LEAFWRIGHT_CONTENT_SEEDS} ${LEAFWRIGHT_SEEDS}
  DEPENDS leafwright_fuzz_seeds ${PROJECT_SOURCE_DIR}/samples/sample.pdf ${LEAFWRIGHT_CONTENT_SEEDS})
add_custom_target(leafwright_fuzz_corpus DEPENDS ${LEAFWRIGHT_SEEDS}/classic-3p.pdf)
add_dependencies(leafwright_fuzz leafwright_fuzz_corpus)
# Replays the seeds once each: no random fuzzing in CI.
add_test(NAME leafwright_fuzz_seeds COMMAND leafwright_fuzz -runs=0 ${LEAFWRIGHT_SEEDS})
