# Every test's name is the same from build to build: no parameterised case
# is named by its printed parameter (an object's bytes, an address), so that
# logs can be compared and `ctest -R` picks a case.
#
# Given: BUILD (tarvo's build folder).
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} -N
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest -N failed:\n${out}\n${err}")
endif()
string(REGEX MATCHALL "[^\n]*(GetParam\\(\\)|TypeParam|-byte object|[0-9A-F][0-9A-F]-[0-9A-F][0-9A-F]-)[^\n]*"
       unstable "${out}")
if(unstable)
  list(JOIN unstable "\n" unstable)
  message(FATAL_ERROR "test names that print a parameter instead of a case name:\n${unstable}")
endif()
