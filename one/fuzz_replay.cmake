# The notebook reader's fuzz targets. Each target's entry function is linked
# with the replay driver (no libFuzzer in the normal build and its sanitizer
# build): every seed is fed once. With clang and JOTBINDER_FUZZ the same source
# builds a libFuzzer target. Seeds are written by a generator of fixtures
# built in code, plus the folders given after LINK's libraries.
option(JOTBINDER_FUZZ "Build the notebook reader's libFuzzer targets (clang)" OFF)
# With clang and JOTBINDER_FUZZ the reader's stages, its core and the fixture
# writer carry the fuzzer's instrumentation, so the fuzzer is guided by the
# reader's code and the sanitizers check it; the plug-in's shared library is
# left out of the tree (clang does not link the sanitizer runtime into shared
# libraries, and the fuzz targets link the core instead).
if(JOTBINDER_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(t jotbinder_util jotbinder_store jotbinder_nodes jotbinder_page jotbinder_context jotbinder_testing
            jotbinder_core)
    target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  endforeach()
  set_target_properties(jotbinder PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
function(jotbinder_fuzz_target name)
  cmake_parse_arguments(F "" "" "LINK;SEED_DIRS" ${ARGN})
  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}-seeds)
  add_executable(jotbinder_${name}_seeds ${CMAKE_CURRENT_SOURCE_DIR}/${name}_seeds_fuzz.cpp)
  target_link_libraries(jotbinder_${name}_seeds PRIVATE jotbinder_testing)
  if(JOTBINDER_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The seed writer links the instrumented fixture writer.
    target_link_options(jotbinder_${name}_seeds PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
  add_custom_command(OUTPUT ${seeds}/section.one
    COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
    COMMAND jotbinder_${name}_seeds ${seeds}
    DEPENDS jotbinder_${name}_seeds)
  add_custom_target(jotbinder_${name}_corpus ALL DEPENDS ${seeds}/section.one)
  if(JOTBINDER_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(jotbinder_${name}_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp)
    target_compile_options(jotbinder_${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(jotbinder_${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(jotbinder_${name}_fuzz PRIVATE ${F_LINK} docsuite_host)
    add_dependencies(jotbinder_${name}_fuzz jotbinder_${name}_corpus)
    add_test(NAME jotbinder_${name}_fuzz_seeds COMMAND jotbinder_${name}_fuzz -runs=0 ${seeds} ${F_SEED_DIRS})
  else()
    add_executable(jotbinder_${name}_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp
                                                 ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
    target_link_libraries(jotbinder_${name}_fuzz_replay PRIVATE ${F_LINK} docsuite_host)
    add_dependencies(jotbinder_${name}_fuzz_replay jotbinder_${name}_corpus)
    add_test(NAME jotbinder_${name}_fuzz_seed_replay COMMAND jotbinder_${name}_fuzz_replay ${seeds} ${F_SEED_DIRS})
  endif()
endfunction()

# The format target: bytes through the header and the root file node list
# with the recording notebook context.
jotbinder_fuzz_target(format LINK jotbinder_testing)

# The entry target: the plug-in's entry points on whole notebooks (the
# generated seeds and the corpus's notebooks).
set(_jotbinder_corpus_seeds)
if(EXISTS ${PROJECT_SOURCE_DIR}/../shared/corpus/one)
  list(APPEND _jotbinder_corpus_seeds ${PROJECT_SOURCE_DIR}/../shared/corpus/one)
endif()
jotbinder_fuzz_target(entry LINK jotbinder_core SEED_DIRS ${_jotbinder_corpus_seeds})
