# Writes OUT, a header naming the commit the sources were built from:
# kBuildCommit is the short id of HEAD in SRC when SRC is a git checkout
# and git is at hand, else empty.  The header is rewritten only when the
# text changes, so that a build after no commit recompiles nothing.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SRC}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SRC}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(commit "")
  endif()
endif()
set(text "// Written by cmake/build_commit.cmake at build time.\n#pragma once\ninline constexpr char kBuildCommit[] = \"${commit}\";\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
