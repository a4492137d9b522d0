# The libFuzzer target of the reader (clang only): bytes into startSrcSP, every
# object drained. Only the reader's own code is instrumented; the plug-in's
# shared library is not built in a fuzzing tree.
foreach(lib shapeforge_core shapeforge_presets shapeforge_output shapeforge_stream shapeforge_model)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endforeach()
set_target_properties(shapeforge PROPERTIES EXCLUDE_FROM_ALL ON)
add_executable(shapeforge_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
target_compile_options(shapeforge_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(shapeforge_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(shapeforge_fuzz PRIVATE shapeforge_core docsuite_host)
add_dependencies(shapeforge_fuzz shapeforge_fuzz_corpus)
