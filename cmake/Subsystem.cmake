# docsuite_component(NAME <lib> DIR <folder> [SHARED] [LINK libs...])
# Collects every .cpp under DIR: files ending in _test.cpp go into one GoogleTest
# executable <lib>_tests, everything else into a static PIC library <lib>_core.
# With SHARED, a shared library <lib> is linked from the core (the plug-in).
function(docsuite_component)
  cmake_parse_arguments(C "SHARED" "NAME;DIR" "LINK;TESTLINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${C_DIR}/*.cpp)
  set(src)
  set(tests)
  foreach(f IN LISTS all)
    set(skip FALSE)
    foreach(ex IN LISTS C_EXCLUDE)
      if(f MATCHES "${ex}")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "_fuzz\\.cpp$")
    else()
      list(APPEND src ${f})
    endif()
  endforeach()
  if(NOT src)
    return()
  endif()
  add_library(${C_NAME}_core STATIC ${src})
  target_include_directories(${C_NAME}_core PUBLIC ${PROJECT_SOURCE_DIR} ${C_DIR})
  target_link_libraries(${C_NAME}_core PUBLIC ${C_LINK})
  if(C_SHARED)
    add_library(${C_NAME} SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(${C_NAME} PRIVATE -Wl,--whole-archive ${C_NAME}_core -Wl,--no-whole-archive)
    set_target_properties(${C_NAME} PROPERTIES PREFIX "lib")
    target_link_options(${C_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  if(tests)
    add_executable(${C_NAME}_tests ${tests})
    target_link_libraries(${C_NAME}_tests PRIVATE ${C_NAME}_core ${C_TESTLINK} GTest::gtest GTest::gtest_main)
    if(C_SHARED)
      # Tests load the plug-in itself by file name, as a host does.
      add_dependencies(${C_NAME}_tests ${C_NAME})
    endif()
    # The tests find the build and the source tree (and the corpus beside it)
    # through the environment; a test property can carry only one variable
    # through test discovery, so the tests are started through `cmake -E env`.
    set_target_properties(${C_NAME}_tests PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_COMMAND};-E;env;DOCSUITE_BUILD=${PROJECT_BINARY_DIR};DOCSUITE_SOURCE=${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${C_NAME}_tests WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# docsuite_stage(<lib> <root> <folders> [links...]): one stage of a subsystem,
# a static library of the .cpp files in <root>/<folder> for each folder of the
# list <folders> (tests and fuzz targets left out). Its files are added to
# DOCSUITE_STAGE_EXCLUDES, which the subsystem hands to
# docsuite_component(... EXCLUDE ...) so that the core does not compile them
# again. Stages linked in pipeline order keep a lower stage from including a
# higher one.
function(docsuite_stage name root dirs)
  set(_src)
  foreach(dir IN LISTS dirs)
    file(GLOB _s CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    list(APPEND _src ${_s})
  endforeach()
  list(FILTER _src EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC docsuite_common ${ARGN})
  set(_ex ${DOCSUITE_STAGE_EXCLUDES})
  foreach(f IN LISTS _src)
    string(REPLACE "." "\\." f "${f}")
    list(APPEND _ex "^${f}$")
  endforeach()
  set(DOCSUITE_STAGE_EXCLUDES ${_ex} PARENT_SCOPE)
endfunction()

# docsuite_stage_check(<lib>): a shared library linked from the stage <lib>
# alone, with --no-undefined, against the libraries the stage links: a call
# into a higher stage is an undefined symbol there, and the build stops.
function(docsuite_stage_check name)
  add_library(${name}_check SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${name}_check PRIVATE -Wl,--whole-archive ${name} -Wl,--no-whole-archive)
  target_link_options(${name}_check PRIVATE -Wl,--no-undefined)
  set_target_properties(${name}_check PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stage_check)
endfunction()

# docsuite_checked_stage(<lib> <root> <folder> [links...]): the stage <lib> of
# docsuite_stage with its docsuite_stage_check, appended to DOCSUITE_STAGES
# (the list the plug-in links whole). A libFuzzer tree sets
# DOCSUITE_STAGE_FUZZ_OPTIONS: its stages are compiled with those options and
# not checked, since their sanitizer symbols come from the target that loads
# the plug-in. A subsystem clears both lists, and DOCSUITE_STAGE_EXCLUDES,
# before its first stage.
macro(docsuite_checked_stage name root dir)
  docsuite_stage(${name} ${root} ${dir} ${ARGN})
  if(DOCSUITE_STAGE_FUZZ_OPTIONS)
    target_compile_options(${name} PRIVATE ${DOCSUITE_STAGE_FUZZ_OPTIONS})
  else()
    docsuite_stage_check(${name})
  endif()
  list(APPEND DOCSUITE_STAGES ${name})
endmacro()

# docsuite_static_runtime(<target>...): links the C++ runtime (libstdc++ and
# libgcc) into each target, its symbols kept inside a shared library. A
# program that loads only such libraries starts without mapping and
# relocating libstdc++.so, which is most of what a run on a small file costs.
# Plug-ins whose tests replace the global operator new keep the shared
# runtime: a replacement reaches a plug-in's allocations only through it. So
# do sanitizer builds, whose runtime takes the place of parts of it, and
# compilers other than GCC (the libFuzzer builds).
option(DOCSUITE_STATIC_RUNTIME "Link the C++ runtime into filterhost and the mail-container libraries" ON)
function(docsuite_static_runtime)
  if(NOT DOCSUITE_STATIC_RUNTIME OR DOCSUITE_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  foreach(t IN LISTS ARGN)
    if(NOT TARGET ${t})
      continue()
    endif()
    target_link_options(${t} PRIVATE -static-libstdc++ -static-libgcc)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${t} PRIVATE -Wl,--exclude-libs=libstdc++.a:libgcc.a:libgcc_eh.a)
    endif()
  endforeach()
endfunction()
