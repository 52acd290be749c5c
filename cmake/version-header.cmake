# Writes the header with movra's version text, run at every build (cmake/version.cmake) so that the
# commit it names is the one built. From a git checkout the text carries the
# commit (and "-dirty" when tracked files differ from it); a release archive,
# which has no .git, carries the commit scripts/dist recorded in
# .release-commit.
#
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P version-header.cmake
set(commit "")
if(EXISTS "${SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(commit "")
    else()
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain
                              --untracked-files=no
                      OUTPUT_VARIABLE changes ERROR_QUIET)
      if(changes)
        string(APPEND commit "-dirty")
      endif()
    endif()
  endif()
elseif(EXISTS "${SOURCE_DIR}/.release-commit")
  file(STRINGS "${SOURCE_DIR}/.release-commit" commit LIMIT_COUNT 1 REGEX "^[0-9a-f]+$")
endif()
cmake_minimum_required(VERSION 3.22)

set(text "movra ${VERSION}")
if(commit)
  string(APPEND text " (commit ${commit})")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "#pragma once
// Written by cmake/version.cmake at every build.
#define MOVRA_VERSION_TEXT \"${text}\"
" @ONLY)
