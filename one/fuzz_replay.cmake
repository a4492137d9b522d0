# The format fuzz target's entry function, linked with the replay driver (no
# libFuzzer in the normal build and its sanitizer build): every seed is fed
# once. With clang and JOTBINDER_FUZZ the same source builds a libFuzzer target.
set(JOTBINDER_FORMAT_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/format-seeds)
add_executable(jotbinder_format_seeds ${CMAKE_CURRENT_SOURCE_DIR}/format_seeds_fuzz.cpp)
target_link_libraries(jotbinder_format_seeds PRIVATE jotbinder_testing)
add_custom_command(OUTPUT ${JOTBINDER_FORMAT_SEEDS}/section.one
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JOTBINDER_FORMAT_SEEDS}
  COMMAND jotbinder_format_seeds ${JOTBINDER_FORMAT_SEEDS}
  DEPENDS jotbinder_format_seeds)
add_custom_target(jotbinder_format_corpus ALL DEPENDS ${JOTBINDER_FORMAT_SEEDS}/section.one)
option(JOTBINDER_FUZZ "Build the notebook reader's libFuzzer targets (clang)" OFF)
if(JOTBINDER_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(jotbinder_format_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/format_fuzz.cpp)
  target_compile_options(jotbinder_format_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(jotbinder_format_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(jotbinder_format_fuzz PRIVATE jotbinder_testing docsuite_host)
  add_dependencies(jotbinder_format_fuzz jotbinder_format_corpus)
  add_test(NAME jotbinder_format_fuzz_seeds COMMAND jotbinder_format_fuzz -runs=0 ${JOTBINDER_FORMAT_SEEDS})
else()
  add_executable(jotbinder_format_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/format_fuzz.cpp
                                              ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
  target_link_libraries(jotbinder_format_fuzz_replay PRIVATE jotbinder_testing docsuite_host)
  add_dependencies(jotbinder_format_fuzz_replay jotbinder_format_corpus)
  add_test(NAME jotbinder_format_fuzz_seed_replay COMMAND jotbinder_format_fuzz_replay ${JOTBINDER_FORMAT_SEEDS})
endif()

# The entry target: the plug-in's entry points on whole notebooks (the
# generated seeds and the corpus's notebooks).
set(JOTBINDER_ENTRY_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/entry-seeds)
add_executable(jotbinder_entry_seeds ${CMAKE_CURRENT_SOURCE_DIR}/entry_seeds_fuzz.cpp)
target_link_libraries(jotbinder_entry_seeds PRIVATE jotbinder_testing)
add_custom_command(OUTPUT ${JOTBINDER_ENTRY_SEEDS}/section.one
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JOTBINDER_ENTRY_SEEDS}
  COMMAND jotbinder_entry_seeds ${JOTBINDER_ENTRY_SEEDS}
  DEPENDS jotbinder_entry_seeds)
add_custom_target(jotbinder_entry_corpus ALL DEPENDS ${JOTBINDER_ENTRY_SEEDS}/section.one)
set(_jotbinder_entry_seed_dirs ${JOTBINDER_ENTRY_SEEDS})
if(EXISTS ${PROJECT_SOURCE_DIR}/../shared/corpus/one)
  list(APPEND _jotbinder_entry_seed_dirs ${PROJECT_SOURCE_DIR}/../shared/corpus/one)
endif()
if(JOTBINDER_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(jotbinder_entry_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
  target_compile_options(jotbinder_entry_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(jotbinder_entry_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(jotbinder_entry_fuzz PRIVATE jotbinder_core docsuite_host)
  add_dependencies(jotbinder_entry_fuzz jotbinder_entry_corpus)
  add_test(NAME jotbinder_entry_fuzz_seeds COMMAND jotbinder_entry_fuzz -runs=0 ${_jotbinder_entry_seed_dirs})
else()
  add_executable(jotbinder_entry_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                             ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
  target_link_libraries(jotbinder_entry_fuzz_replay PRIVATE jotbinder_core docsuite_host)
  add_dependencies(jotbinder_entry_fuzz_replay jotbinder_entry_corpus)
  add_test(NAME jotbinder_entry_fuzz_seed_replay COMMAND jotbinder_entry_fuzz_replay ${_jotbinder_entry_seed_dirs})
endif()
