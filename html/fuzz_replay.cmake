# The converter's fuzz targets, replayed from their seeds in every build: the
# fuzz entry function with the small driver of the PDF reader's replay.
set(WEBLOOM_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds)
file(GLOB WEBLOOM_DOC_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/seeds/*.doc
  ${CMAKE_CURRENT_SOURCE_DIR}/testing/goldens/*.doc)
file(GLOB WEBLOOM_CSS_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/seeds/*.css)
set(_tok_outputs)
foreach(doc IN LISTS WEBLOOM_DOC_SEEDS)
  get_filename_component(stem ${doc} NAME_WE)
  set(out ${WEBLOOM_SEEDS}/entry/${stem}.tok)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEBLOOM_SEEDS}/entry
    COMMAND filterhost markup html --tokens ${out} ${doc} ${out}.htm
    DEPENDS filterhost webloom ${doc})
  list(APPEND _tok_outputs ${out})
endforeach()
# The style-sheet target's seeds: the kept sheets, and the external style
# sheet the converter writes for each golden document and for the sample.
set(_css_outputs)
foreach(doc IN LISTS WEBLOOM_DOC_SEEDS ITEMS ${PROJECT_SOURCE_DIR}/samples/sample.doc)
  get_filename_component(stem ${doc} NAME_WE)
  set(out ${WEBLOOM_SEEDS}/css/${stem}.htm)
  add_custom_command(OUTPUT ${WEBLOOM_SEEDS}/css/${stem}.css
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEBLOOM_SEEDS}/css
    COMMAND filterhost markup html --css external ${doc} ${out}
    COMMAND ${CMAKE_COMMAND} -E remove -f ${out}
    DEPENDS filterhost webloom ${doc})
  list(APPEND _css_outputs ${WEBLOOM_SEEDS}/css/${stem}.css)
endforeach()
add_custom_target(webloom_fuzz_corpus DEPENDS ${_tok_outputs} ${_css_outputs})

add_executable(webloom_entry_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                        ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
target_link_libraries(webloom_entry_fuzz_replay PRIVATE webloom_core docsuite_cnvhost docsuite_host)
add_dependencies(webloom_entry_fuzz_replay webloom_fuzz_corpus)
add_test(NAME webloom_entry_fuzz_seed_replay COMMAND webloom_entry_fuzz_replay ${WEBLOOM_SEEDS}/entry)

add_executable(webloom_css_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/css/css_fuzz.cpp
                                      ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
target_link_libraries(webloom_css_fuzz_replay PRIVATE webloom_core docsuite_host)
add_dependencies(webloom_css_fuzz_replay webloom_fuzz_corpus)
add_test(NAME webloom_css_fuzz_seed_replay COMMAND webloom_css_fuzz_replay ${WEBLOOM_CSS_SEEDS} ${WEBLOOM_SEEDS}/css)
