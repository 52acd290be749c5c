# The version text (`movra --version`, `movra version`): the project's
# version and the commit built, rewritten at every build when it changes.
set(MOVRA_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/movra_version.h)
set(movra_version_command
    ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
    -DOUTPUT=${MOVRA_VERSION_HEADER} -P ${CMAKE_SOURCE_DIR}/cmake/version-header.cmake)
execute_process(COMMAND ${movra_version_command})
add_custom_target(movra_version COMMAND ${movra_version_command}
                  BYPRODUCTS ${MOVRA_VERSION_HEADER} VERBATIM)
add_dependencies(movra_cli movra_version)
target_include_directories(movra_cli PRIVATE ${CMAKE_BINARY_DIR}/generated)
