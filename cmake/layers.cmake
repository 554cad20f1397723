# tolvane_layer(<target> <folder> [DEPENDS <libraries below>...])
#
# One static library of the *.cc files of a source folder, linked to the libraries of the
# folders below it and to nothing above. Outside the Windows build each library is also
# linked alone with every one of its objects (<target>_alone): a call from it into a folder
# above then has no definition and the build fails. tools/check_layers.sh checks the
# #include lines the same way.
function(tolvane_layer target folder)
  cmake_parse_arguments(LAYER "" "" "DEPENDS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cc)
  add_library(${target} STATIC ${sources} ${LAYER_SOURCES})
  target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS})
  if(NOT WIN32)
    add_executable(${target}_alone ${PROJECT_SOURCE_DIR}/cmake/link_alone.cc)
    target_link_libraries(${target}_alone PRIVATE
      -Wl,--whole-archive ${target} -Wl,--no-whole-archive)
  endif()
endfunction()
