# The converter's fuzz target, replayed from its seeds in every build: the
# token streams of the DOC tests, each output checked as XML by xmllint.
set(TAGLOOM_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds)
file(GLOB TAGLOOM_DOC_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/seeds/*.doc
  ${PROJECT_SOURCE_DIR}/html/testing/goldens/*.doc)
set(_tok_outputs)
foreach(doc IN LISTS TAGLOOM_DOC_SEEDS)
  get_filename_component(stem ${doc} NAME_WE)
  set(out ${TAGLOOM_SEEDS}/${stem}.tok)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAGLOOM_SEEDS}
    COMMAND filterhost markup xml --tokens ${out} ${doc} ${out}.xml
    DEPENDS filterhost tagloom ${doc})
  list(APPEND _tok_outputs ${out})
endforeach()
add_custom_target(tagloom_fuzz_corpus DEPENDS ${_tok_outputs})

add_executable(tagloom_entry_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp
                                        ${PROJECT_SOURCE_DIR}/pdf/replay_main_fuzz.cpp)
target_link_libraries(tagloom_entry_fuzz_replay PRIVATE tagloom_core docsuite_cnvhost docsuite_host)
if(TAGLOOM_XMLLINT)
  target_compile_definitions(tagloom_entry_fuzz_replay PRIVATE TAGLOOM_REPLAY_XMLLINT="${TAGLOOM_XMLLINT}")
endif()
add_dependencies(tagloom_entry_fuzz_replay tagloom_fuzz_corpus)
add_test(NAME tagloom_entry_fuzz_seed_replay COMMAND tagloom_entry_fuzz_replay ${TAGLOOM_SEEDS})
