# The fuzz target's entry function, with a small driver where there is no
# libFuzzer, replays the seeds in every test run: streams written by
# shapeforge_fuzz_seeds with the test-side writer, whole and damaged.
add_executable(shapeforge_fuzz_seeds ${CMAKE_CURRENT_SOURCE_DIR}/entry_seeds_fuzz.cpp)
target_link_libraries(shapeforge_fuzz_seeds PRIVATE shapes_fixtures)
set(SHAPEFORGE_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds)
add_custom_command(OUTPUT ${SHAPEFORGE_SEEDS}/presets.shapes
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SHAPEFORGE_SEEDS}
  COMMAND shapeforge_fuzz_seeds ${SHAPEFORGE_SEEDS}
  DEPENDS shapeforge_fuzz_seeds)
add_custom_target(shapeforge_fuzz_corpus ALL DEPENDS ${SHAPEFORGE_SEEDS}/presets.shapes)
add_executable(shapeforge_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                      ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
target_link_libraries(shapeforge_fuzz_replay PRIVATE shapeforge_core docsuite_host)
add_dependencies(shapeforge_fuzz_replay shapeforge_fuzz_corpus)
add_test(NAME shapeforge_fuzz_seed_replay COMMAND shapeforge_fuzz_replay ${SHAPEFORGE_SEEDS} ${PROJECT_SOURCE_DIR}/samples/sample.shapes)
