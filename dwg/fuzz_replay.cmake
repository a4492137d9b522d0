# The fuzz target's entry function, with a small driver where there is no
# libFuzzer, replays the seeds in every test run: fixture drawings written by
# draftmoor_fuzz_seeds and the DWG files of the shared corpus when present.
add_executable(draftmoor_fuzz_seeds ${CMAKE_CURRENT_SOURCE_DIR}/entry_seeds_fuzz.cpp)
target_link_libraries(draftmoor_fuzz_seeds PRIVATE dwg_fixtures)
set(DRAFTMOOR_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds)
add_custom_command(OUTPUT ${DRAFTMOOR_SEEDS}/text.dwg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAFTMOOR_SEEDS}
  COMMAND draftmoor_fuzz_seeds ${DRAFTMOOR_SEEDS}
  DEPENDS draftmoor_fuzz_seeds)
add_custom_target(draftmoor_fuzz_corpus ALL DEPENDS ${DRAFTMOOR_SEEDS}/text.dwg)
add_executable(draftmoor_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                     ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
target_link_libraries(draftmoor_fuzz_replay PRIVATE draftmoor_core docsuite_host)
add_dependencies(draftmoor_fuzz_replay draftmoor_fuzz_corpus)
add_test(NAME draftmoor_fuzz_seed_replay COMMAND draftmoor_fuzz_replay ${DRAFTMOOR_SEEDS})

# With clang and DRAFTMOOR_FUZZ the same entry function is a libFuzzer target:
# the reader's stages and core carry the fuzzer's instrumentation, and the
# plug-in's shared library is left out of the tree (clang does not link the
# sanitizer runtime into shared libraries).
option(DRAFTMOOR_FUZZ "Build the DWG reader's libFuzzer target (clang)" OFF)
if(DRAFTMOOR_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(t draftmoor_core draftmoor_graphics draftmoor_objects draftmoor_file draftmoor_text draftmoor_bits
            draftmoor_codec)
    target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  endforeach()
  set_target_properties(draftmoor PROPERTIES EXCLUDE_FROM_ALL ON)
  # The seed writer links the instrumented file stage.
  target_link_options(draftmoor_fuzz_seeds PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(draftmoor_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
  target_compile_options(draftmoor_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(draftmoor_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(draftmoor_fuzz PRIVATE draftmoor_core docsuite_host)
  add_dependencies(draftmoor_fuzz draftmoor_fuzz_corpus)
  add_test(NAME draftmoor_fuzz_seeds COMMAND draftmoor_fuzz -runs=0 ${DRAFTMOOR_SEEDS})
endif()
