# The filter tests build their Flate fixtures with zlib and load the inflate
# library stand-in at run time; the plug-in itself links neither.
find_package(ZLIB REQUIRED)
if(TARGET leafwright_tests)
  target_link_libraries(leafwright_tests PRIVATE ZLIB::ZLIB ${CMAKE_DL_LIBS})
  if(TARGET rastermill)
    add_dependencies(leafwright_tests rastermill)
  endif()
endif()
