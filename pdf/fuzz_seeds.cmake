# The fuzz seed corpus: the test fixtures written by leafwright_fuzz_seeds,
# the sample document and the content-stream seeds kept as files; target
# leafwright_fuzz_corpus, folder LEAFWRIGHT_SEEDS.
find_package(ZLIB REQUIRED)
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

# The embedded font readers' seeds: fonts built by leafwright_<font>_seeds,
# target leafwright_<font>_corpus, folder LEAFWRIGHT_<FONT>_SEEDS; the first
# seed each writes stands for all.
foreach(_font IN ITEMS truetype:format4.ttf cff:format0.cff)
  string(REPLACE ":" ";" _pair ${_font})
  list(GET _pair 0 _name)
  list(GET _pair 1 _first)
  string(TOUPPER ${_name} _NAME)
  add_executable(leafwright_${_name}_seeds ${CMAKE_CURRENT_SOURCE_DIR}/fonts/${_name}_seeds_fuzz.cpp)
  target_include_directories(leafwright_${_name}_seeds PRIVATE ${PROJECT_SOURCE_DIR})
  set(LEAFWRIGHT_${_NAME}_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds-${_name})
  add_custom_command(OUTPUT ${LEAFWRIGHT_${_NAME}_SEEDS}/${_first}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LEAFWRIGHT_${_NAME}_SEEDS}
    COMMAND leafwright_${_name}_seeds ${LEAFWRIGHT_${_NAME}_SEEDS}
    DEPENDS leafwright_${_name}_seeds)
  add_custom_target(leafwright_${_name}_corpus DEPENDS ${LEAFWRIGHT_${_NAME}_SEEDS}/${_first})
endforeach()
