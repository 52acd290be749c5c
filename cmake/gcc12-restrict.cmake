# GCC 12 warns falsely of overlapping copies (-Wrestrict) inside libstdc++'s
# std::string when it inlines an assignment, insert or operator+ of a short
# literal at -O3 (GCC bug 105329, fixed in GCC 13). At -O3 with GCC 12 the
# warning stays, but is no error; in the files where it is known to be false
# it is off. Builds at -O2 (CI, scripts/build, Debian's flags) keep it an
# error everywhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" movra_build_type)
  if(" ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${movra_build_type}} " MATCHES " -O3 ")
    add_compile_options(-Wno-error=restrict)
    set(MOVRA_FALSE_RESTRICT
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
    # Applied at the end of the top-level CMakeLists.txt, once the folders
    # that compile these files exist.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL movra_false_restrict)
    function(movra_false_restrict)
      foreach(file ${MOVRA_FALSE_RESTRICT})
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
                       APPEND PROPERTY COMPILE_OPTIONS -Wno-restrict)
        endif()
      endforeach()
    endfunction()
  endif()
endif()
