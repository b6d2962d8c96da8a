# `cpack -G DEB` in tarvo's build folder makes a Debian package with the
# program, the man page and the documents under /usr, which lintian accepts
# without an error or a warning, pedantic tags included.
#
# cpack packages what was built (it builds nothing first).
#
# Given: BUILD (tarvo's build folder), WORK (a scratch folder, emptied
# first).  Without dpkg-deb, or without lintian outside CI, the test says
# "skipped" (the test's skip text).
find_program(dpkg_deb dpkg-deb)
if(NOT dpkg_deb)
  message("skipped: dpkg-deb is not installed")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
file(GLOB debs ${WORK}/tarvo_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one tarvo_*.deb in ${WORK}, found: ${debs}")
endif()
execute_process(COMMAND ${dpkg_deb} -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
execute_process(COMMAND ${dpkg_deb} -f ${debs} Package Version Architecture
                OUTPUT_VARIABLE fields)
foreach(path ./usr/bin/tarvo ./usr/share/man/man1/tarvo.1.gz ./usr/share/doc/tarvo/README.md
             ./usr/share/doc/tarvo/copyright ./usr/share/doc/tarvo/changelog.Debian.gz
             ./usr/share/doc/tarvo/examples/shop.jyn ./usr/lib/cmake/tarvo/tarvoConfig.cmake)
  string(FIND "${listing}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${path} is not in the package:\n${listing}")
  endif()
endforeach()
if(NOT fields MATCHES "Package: tarvo\n" OR NOT fields MATCHES "Version: [0-9]")
  message(FATAL_ERROR "unexpected control fields:\n${fields}")
endif()

find_program(lintian lintian)
if(NOT lintian)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "lintian is missing; tools/install-deps.sh test installs it")
  endif()
  message("skipped: lintian is not installed (tools/install-deps.sh test installs it)")
  return()
endif()
execute_process(COMMAND ${lintian} --pedantic --fail-on error,warning ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Every tag lintian reports at error or warning level fails the test, even
# where lintian's own exit status would let it pass.
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian --pedantic refuses the package (${rc}):\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
