# The fixture writers under <component>/testing/ write files from the format
# alone: they include none of their reader's headers (a fixture that takes its
# offsets, step rules or sentinels from the reader agrees with it by
# construction and cannot show a misreading). Host-side headers (common/,
# platform/) and the testing folder's own headers are fine.
#   cmake -DSOURCE=<tree> -P check_writer_includes.cmake
#
# CHECKED: the components whose testing/ folders must be clean.
# PENDING: components still being cleaned; reported, not failed.
# ALLOWED: testing/ files that are not writers: a reader-side test double,
# a helper that loads what a writer wrote with the reader.
cmake_policy(SET CMP0057 NEW)
set(CHECKED one dwg vsd mail shapes)
set(PENDING)
set(ALLOWED one/testing/recording_context.h one/testing/recording_context.cpp vsd/testing/loaded_document.h)

if(NOT SOURCE)
  message(FATAL_ERROR "SOURCE (the source tree) is not set")
endif()

# Sets <out> to the reader includes found in the component's testing/ files.
function(reader_includes component out)
  file(GLOB files RELATIVE ${SOURCE} ${SOURCE}/${component}/testing/*.h ${SOURCE}/${component}/testing/*.cpp)
  set(found)
  foreach(f IN LISTS files)
    if(f IN_LIST ALLOWED)
      continue()
    endif()
    file(STRINGS ${SOURCE}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header MATCHES "^${component}/testing/")
        continue()
      endif()
      if(header MATCHES "^${component}/")
        list(APPEND found "${f}: ${header}")
      elseif(NOT header MATCHES "/" AND NOT EXISTS ${SOURCE}/${component}/testing/${header})
        # A bare name that is not beside the writer comes from elsewhere.
        list(APPEND found "${f}: ${header}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(failures)
foreach(component IN LISTS CHECKED)
  reader_includes(${component} found)
  foreach(item IN LISTS found)
    list(APPEND failures "${item}")
  endforeach()
endforeach()
foreach(component IN LISTS PENDING)
  if(EXISTS ${SOURCE}/${component}/testing)
    reader_includes(${component} found)
    list(LENGTH found n)
    message(STATUS "${component}/testing (pending): ${n} reader includes")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "fixture writers include their reader's headers:\n  ${text}")
endif()
message(STATUS "fixture writers of ${CHECKED}: no reader headers")
