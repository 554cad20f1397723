# The Windows executables' resources: the application manifest and the version information,
# from one template per executable, compiled by windres.
if(NOT WIN32)
  function(tolvane_windows_resources)
  endfunction()
  return()
endif()
enable_language(RC)

# Some mingw-w64 distributions link a default-manifest.o of their own into every program;
# with ours that would make two manifests, so an empty object of that name is found first.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=default-manifest.o
                OUTPUT_VARIABLE tolvane_default_manifest OUTPUT_STRIP_TRAILING_WHITESPACE)
if(IS_ABSOLUTE "${tolvane_default_manifest}" AND EXISTS "${tolvane_default_manifest}")
  set(tolvane_shadow ${CMAKE_BINARY_DIR}/no-default-manifest)
  file(MAKE_DIRECTORY ${tolvane_shadow})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -c -x c++ /dev/null -o ${tolvane_shadow}/default-manifest.o
                  RESULT_VARIABLE tolvane_shadow_result)
  if(NOT tolvane_shadow_result EQUAL 0)
    message(FATAL_ERROR "cannot build the empty default-manifest.o")
  endif()
  set(TOLVANE_NO_DEFAULT_MANIFEST -B${tolvane_shadow}/)
endif()

# tolvane_windows_resources(TARGET DESCRIPTION): TARGET.exe gets the manifest and a version
# resource of the project's version with that file description.
function(tolvane_windows_resources target description)
  set(TOLVANE_RC_NAME ${target})
  set(TOLVANE_RC_DESCRIPTION ${description})
  set(TOLVANE_RC_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/windows/tolvane.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/resources.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres does not track the manifest it embeds.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TOLVANE_RC_MANIFEST})
  if(TOLVANE_NO_DEFAULT_MANIFEST)
    target_link_options(${target} PRIVATE ${TOLVANE_NO_DEFAULT_MANIFEST})
  endif()
endfunction()
