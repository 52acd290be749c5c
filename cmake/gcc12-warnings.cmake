# GCC 12 gives warnings that are false at some optimisation levels only:
#
# - at -O3, -Wrestrict inside libstdc++'s std::string where it inlines an
#   assignment, insert or operator+ of a short literal (GCC bug 105329, fixed
#   in GCC 13);
# - at -Os, -Wmaybe-uninitialized on the value inside a std::optional that is
#   read only when it is set.
#
# At such a level the warning stays, but is no error, and in the files where
# it is known to be false it is off. At -O2 (CI, scripts/build, Debian's
# flags) and -O0 both stay errors everywhere.
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
        AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13))
  return()
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" movra_build_type)
set(movra_cxx_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${movra_build_type}} ")

# Files of the top-level folder's targets (src/), of tests/ and of
# tools/marketsim/, relative to the source folder.
function(movra_false_warning warning level)
  if(NOT movra_cxx_flags MATCHES " ${level} ")
    return()
  endif()
  add_compile_options(-Wno-error=${warning})
  # Applied at the end of the top-level CMakeLists.txt, once the folders that
  # compile these files exist.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\"
                                           CALL movra_false_warning_off ${warning} ${ARGN})")
endfunction()

function(movra_false_warning_off warning)
  foreach(file ${ARGN})
    if(file MATCHES "^tests/")
      set(dir tests)
      set(target movra_tests)
    elseif(file MATCHES "^tools/marketsim/")
      set(dir tools/marketsim)
      set(target marketsim)
    else()
      set(dir .)
      set(target movra)
    endif()
    if(TARGET ${target} AND EXISTS ${CMAKE_SOURCE_DIR}/${file})
      set_property(SOURCE ${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}
                   APPEND PROPERTY COMPILE_OPTIONS -Wno-${warning})
    endif()
  endforeach()
endfunction()

movra_false_warning(restrict -O3
  src/editor/guard.cpp
  src/http/guards.cpp
  src/http/server.cpp
  src/http/static.cpp
  src/ledger/process.cpp
  src/service/price.cpp
  tests/http/answers_test.cpp
  tests/ledger/csv_test.cpp
  tests/query/query_test.cpp
  tools/marketsim/responses.cpp
  tools/marketsim/server.cpp)
movra_false_warning(maybe-uninitialized -Os
  src/watch/watch.cpp)
