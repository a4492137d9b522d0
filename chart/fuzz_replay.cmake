# The fuzz target's entry function, with a small driver where there is no
# libFuzzer, replays the SPEC seeds in every test run.
add_executable(plotsmith_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                     ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
target_link_libraries(plotsmith_fuzz_replay PRIVATE plotsmith_core docsuite_chartspec)
add_dependencies(plotsmith_fuzz_replay depthmill)
add_test(NAME plotsmith_fuzz_seed_replay
         COMMAND plotsmith_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/seeds ${PROJECT_SOURCE_DIR}/samples/sample.chart)
