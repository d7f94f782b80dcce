# What `cmake --install BUILD --prefix DIR` (make install PREFIX=DIR) puts in place:
#   bin/wd1024, bin/wd1024-view (when built)
#   share/wd1024/WD1024.EXE (when built), which the installed wd1024 runs for --driver image
#   share/wd1024/examples/
#   share/man/man1/wd1024.1 and share/bash-completion/completions/wd1024, both made at build
#   time by wd_docs from the program's own help texts and tables

# The manual page and the completion.
add_executable(wd_docs ${PROJECT_SOURCE_DIR}/tools/help/docs_main.cpp)
target_link_libraries(wd_docs PRIVATE wd_command_line)
set(WD_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
add_custom_command(OUTPUT ${WD_DOCS_DIR}/wd1024.1 ${WD_DOCS_DIR}/wd1024.bash
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WD_DOCS_DIR}
  COMMAND wd_docs man ${WD_DOCS_DIR}/wd1024.1
  COMMAND wd_docs completion ${WD_DOCS_DIR}/wd1024.bash
  DEPENDS wd_docs
  COMMENT "Writing the manual page and the bash completion"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${WD_DOCS_DIR}/wd1024.1 ${WD_DOCS_DIR}/wd1024.bash)

install(TARGETS wd1024 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET wd1024-view)
  install(TARGETS wd1024-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(WD_HAVE_IMAGE)
  install(FILES ${WD_IMAGE_EXE} DESTINATION ${CMAKE_INSTALL_DATADIR}/wd1024)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/wd1024/examples)
install(FILES ${WD_DOCS_DIR}/wd1024.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${WD_DOCS_DIR}/wd1024.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME wd1024)

# Everything the install takes, for `make install` after a build of a part of the tree.
add_custom_target(install_parts)
add_dependencies(install_parts wd1024 docs)
if(TARGET wd1024-view)
  add_dependencies(install_parts wd1024-view)
endif()
if(WD_HAVE_IMAGE)
  add_dependencies(install_parts image)
endif()

# `make dist`: the DOS user's package, build/dist/wd1024-VERSION-dos.zip (cmake/dist.cmake).
if(WD_HAVE_IMAGE)
  set(WD_DIST_ARGS -DIMAGE=${WD_IMAGE_EXE} -DSOURCE=${PROJECT_SOURCE_DIR}
                   -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake)
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DOUT=${PROJECT_BINARY_DIR}/dist ${WD_DIST_ARGS}
    VERBATIM)
  add_dependencies(dist image)
  if(WD_BUILD_TESTS AND GTest_FOUND)
    add_test(NAME DosPackage
             COMMAND ${PROJECT_SOURCE_DIR}/tests/dist_check.sh ${CMAKE_COMMAND} ${WD_DIST_ARGS})
    set_tests_properties(DosPackage PROPERTIES SKIP_RETURN_CODE 77)
  endif()
else()
  message(STATUS "make dist left out: it packs WD1024.EXE, which is not built")
endif()
