# What `cmake --install` puts on a machine: the executable, its manual page
# and bash completion (both written from the built executable, see
# cmake/docs.cmake), a systemd user unit that serves a workspace, and the
# sample workspace as an example.
include(GNUInstallDirs)

install(TARGETS movra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(MOVRA_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${MOVRA_DOC_DIR})
add_custom_command(
  OUTPUT ${MOVRA_DOC_DIR}/movra.1 ${MOVRA_DOC_DIR}/movra.bash
  COMMAND ${CMAKE_COMMAND} -DMOVRA=$<TARGET_FILE:movra> -DMAN=${MOVRA_DOC_DIR}/movra.1
          -DCOMPLETION=${MOVRA_DOC_DIR}/movra.bash -DWORK=${MOVRA_DOC_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/docs.cmake
  DEPENDS movra ${CMAKE_SOURCE_DIR}/cmake/docs.cmake
  COMMENT "Writing the manual page and the bash completion from movra's help"
  VERBATIM)
add_custom_target(movra_docs ALL DEPENDS ${MOVRA_DOC_DIR}/movra.1 ${MOVRA_DOC_DIR}/movra.bash)

install(FILES ${MOVRA_DOC_DIR}/movra.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MOVRA_DOC_DIR}/movra.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME movra)
install(FILES ${CMAKE_SOURCE_DIR}/examples/sample/movra.yaml
              ${CMAKE_SOURCE_DIR}/examples/sample/personal.ledger
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The unit names the executable by its path, known only when installing:
# a package is installed into a staging folder for the prefix it names.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(movra_bindir "${CMAKE_INSTALL_BINDIR}")
else()
  set(movra_bindir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
endif()
install(CODE "
  set(MOVRA_BINARY \"${movra_bindir}/movra\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/movra.service.in\"
                 \"${CMAKE_BINARY_DIR}/movra.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/movra.service DESTINATION lib/systemd/user)
