# The character-map file "cbmap.map" of the host's data directory, built from
# the predefined CMaps and CID-to-Unicode tables of poppler-data.
find_package(Python3 COMPONENTS Interpreter)
set(DOCSUITE_POPPLER_DATA /usr/share/poppler CACHE PATH "poppler-data folder (cMap, cidToUnicode)")
set(_cbmap ${PROJECT_BINARY_DIR}/bin/data/cbmap.map)
if(Python3_Interpreter_FOUND AND EXISTS ${DOCSUITE_POPPLER_DATA}/cidToUnicode)
  add_custom_command(OUTPUT ${_cbmap}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/make-cbmap.py ${DOCSUITE_POPPLER_DATA} ${_cbmap}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-cbmap.py
    COMMENT "Building the character-map file cbmap.map")
  add_custom_target(cbmap ALL DEPENDS ${_cbmap})
  # filterhost's page-text tests read CJK text through it.
  if(TARGET filterhost_tests)
    add_dependencies(filterhost_tests cbmap)
  endif()
else()
  message(WARNING "poppler-data not found: cbmap.map is not built (CJK CMaps give no text)")
endif()
