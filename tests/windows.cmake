# The unit tests built for Windows (cross-compiled with MinGW-w64 and run
# under wine by tools/windows-ci.sh): those that need no POSIX-only test
# helper (child processes by fork, folder snapshots by lstat).  Their
# support library holds the portable part of tests/support.  GoogleTest
# is built here from its sources, which Debian's libgtest-dev ships.
set(TARVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the target")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARVO_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test files by unit folder.
set(TARVO_WINDOWS_TESTS
  str_set:str_set/str_set_test.cc
  btree:btree/split_skew_test.cc
  exec_ut:exec_ut/text_ops_test.cc
  exec_ut:exec_ut/trace_test.cc
  generators:generators/members_test.cc
  platform:platform/names_test.cc)

tarvo_test_support_library(${CMAKE_CURRENT_SOURCE_DIR}/support/files.cc
                           ${CMAKE_CURRENT_SOURCE_DIR}/support/btree_model.cc)
target_link_libraries(tarvo_test_support PUBLIC gtest)

set(names "")
foreach(entry ${TARVO_WINDOWS_TESTS})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 unit)
  list(GET parts 1 file)
  list(APPEND names ${unit})
  list(APPEND files_${unit} ${CMAKE_CURRENT_SOURCE_DIR}/${file})
endforeach()
list(REMOVE_DUPLICATES names)
# windows_tests builds them all; windows-tests.txt names them for the runner.
add_custom_target(windows_tests)
set(listed "")
foreach(unit ${names})
  add_executable(test_${unit} ${files_${unit}})
  foreach(u ${TARVO_CLOSURE_${unit}})
    target_sources(test_${unit} PRIVATE $<TARGET_OBJECTS:unit_${u}>)
  endforeach()
  tarvo_test_settings(test_${unit})
  target_link_libraries(test_${unit} PRIVATE tarvo_test_support gtest gtest_main gmock)
  add_dependencies(windows_tests test_${unit})
  string(APPEND listed "tests/test_${unit}.exe\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/windows-tests.txt ${listed})
