# libFuzzer target of the converter (clang only): token streams.
target_compile_options(tagloom_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
set_target_properties(tagloom PROPERTIES EXCLUDE_FROM_ALL ON)
add_executable(tagloom_entry_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/entry_fuzz.cpp)
target_compile_options(tagloom_entry_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(tagloom_entry_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(tagloom_entry_fuzz PRIVATE tagloom_core docsuite_cnvhost docsuite_host)
