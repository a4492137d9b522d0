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

# The embedded font readers' own targets: TrueType glyph characters, CFF
# encodings.
foreach(_font IN ITEMS truetype cff)
  string(TOUPPER ${_font} _FONT)
  add_executable(leafwright_${_font}_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fonts/${_font}_fuzz.cpp)
  target_include_directories(leafwright_${_font}_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(leafwright_${_font}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(leafwright_${_font}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(leafwright_${_font}_fuzz PRIVATE leafwright_fonts)
  add_dependencies(leafwright_${_font}_fuzz leafwright_${_font}_corpus)
  add_test(NAME leafwright_${_font}_fuzz_seeds COMMAND leafwright_${_font}_fuzz -runs=0 ${LEAFWRIGHT_${_FONT}_SEEDS})
endforeach()
