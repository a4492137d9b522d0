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

# The embedded TrueType reader's seeds: fonts built by leafwright_truetype_seeds,
# target leafwright_truetype_corpus, folder LEAFWRIGHT_TRUETYPE_SEEDS.
add_executable(leafwright_truetype_seeds ${CMAKE_CURRENT_SOURCE_DIR}/fonts/truetype_seeds_fuzz.cpp)
target_include_directories(leafwright_truetype_seeds PRIVATE ${PROJECT_SOURCE_DIR})
set(LEAFWRIGHT_TRUETYPE_SEEDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds-truetype)
add_custom_command(OUTPUT ${LEAFWRIGHT_TRUETYPE_SEEDS}/format4.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LEAFWRIGHT_TRUETYPE_SEEDS}
  COMMAND leafwright_truetype_seeds ${LEAFWRIGHT_TRUETYPE_SEEDS}
  DEPENDS leafwright_truetype_seeds)
add_custom_target(leafwright_truetype_corpus DEPENDS ${LEAFWRIGHT_TRUETYPE_SEEDS}/format4.ttf)
