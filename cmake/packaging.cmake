# Installation and packages: the program, the database tool, the README and the docs.
# Linux: bin/ and share/doc/tolvane-config/, packed as .tar.gz; Windows: everything in the
# package's top folder beside the executables, packed as .zip.
include(GNUInstallDirs)
if(WIN32)
  set(TOLVANE_BIN_DIR .)
  set(TOLVANE_DOC_DIR .)
else()
  set(TOLVANE_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(TOLVANE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvane-config)
endif()

install(TARGETS Tolvane_Config jetdb RUNTIME DESTINATION ${TOLVANE_BIN_DIR})
install(FILES README.md DESTINATION ${TOLVANE_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${TOLVANE_DOC_DIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.svg" PATTERN "*.dot")

set(CPACK_PACKAGE_NAME tolvane-config)
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tolvane Config: rebuilds the component's preset table in its Access database; with the database tool jetdb")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  else()
    set(CPACK_SYSTEM_NAME windows-x86)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
