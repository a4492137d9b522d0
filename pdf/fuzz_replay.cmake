# Without libFuzzer (the normal gcc build, and its sanitizer build in CI) the
# fuzz target's entry function is linked with a small driver that feeds it
# every seed once, so the seeds replay in every test run.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds.cmake)
add_executable(leafwright_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/replay_main_fuzz.cpp)
target_link_libraries(leafwright_fuzz_replay PRIVATE leafwright_core docsuite_host)
add_dependencies(leafwright_fuzz_replay leafwright_fuzz_corpus rastermill)
add_test(NAME leafwright_fuzz_seed_replay COMMAND leafwright_fuzz_replay ${LEAFWRIGHT_SEEDS})

# The embedded font readers' own targets, their generated seeds replayed.
foreach(_font IN ITEMS truetype cff)
  string(TOUPPER ${_font} _FONT)
  add_executable(leafwright_${_font}_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fonts/${_font}_fuzz.cpp
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/replay_main_fuzz.cpp)
  target_include_directories(leafwright_${_font}_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(leafwright_${_font}_fuzz_replay PRIVATE leafwright_fonts)
  add_dependencies(leafwright_${_font}_fuzz_replay leafwright_${_font}_corpus)
  add_test(NAME leafwright_${_font}_fuzz_seed_replay COMMAND leafwright_${_font}_fuzz_replay ${LEAFWRIGHT_${_FONT}_SEEDS})
endforeach()
