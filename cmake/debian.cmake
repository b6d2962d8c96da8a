# The man page, and the parts of the Debian package (`cpack -G DEB`) beyond
# the program and its documents: the maintainer, the long description, the
# copyright file and the changelog, compressed as Debian's policy asks
# (gzip -9n), and a stripped program whatever the build type.
#
# Included from the install rules of tarvo's top folder.

# The package's maintainer, "Name <address>".  By default whoever builds the
# package, taken as Debian's own tools take it (DEBFULLNAME and DEBEMAIL),
# else the git identity of the checkout, else tarvo's developers.
if(NOT DEFINED TARVO_PACKAGE_MAINTAINER)
  set(_tarvo_name "$ENV{DEBFULLNAME}")
  set(_tarvo_mail "$ENV{DEBEMAIL}")
  find_package(Git QUIET)
  foreach(_tarvo_key name mail)
    if(_tarvo_${_tarvo_key} STREQUAL "" AND GIT_FOUND)
      string(REPLACE "mail" "email" _tarvo_git_key "user.${_tarvo_key}")
      execute_process(COMMAND ${GIT_EXECUTABLE} config ${_tarvo_git_key}
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE _tarvo_${_tarvo_key}
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endforeach()
  if(_tarvo_mail MATCHES "^[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+$" AND NOT _tarvo_name STREQUAL "")
    set(_tarvo_maintainer "${_tarvo_name} <${_tarvo_mail}>")
  else()
    set(_tarvo_maintainer "tarvo developers <tarvo-developers@users.noreply.github.com>")
  endif()
  set(TARVO_PACKAGE_MAINTAINER "${_tarvo_maintainer}" CACHE STRING
      "The Debian package's maintainer, \"Name <address>\"")
endif()

# gzip -9n: the best compression and no name or time in the header, so that
# the same text gives the same bytes.  Done when configuring; a change of
# the man page configures again.
find_program(TARVO_GZIP gzip)
function(tarvo_gzip source target)
  execute_process(COMMAND ${TARVO_GZIP} -9n -c ${source} OUTPUT_FILE ${target}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

set(_tarvo_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${_tarvo_doc})
if(TARVO_GZIP)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/tarvo.1)
  tarvo_gzip(${PROJECT_SOURCE_DIR}/docs/tarvo.1 ${_tarvo_doc}/tarvo.1.gz)
  install(FILES ${_tarvo_doc}/tarvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tarvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${TARVO_PACKAGE_MAINTAINER}")
# The long description; CPack puts the summary in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"tarvo reads an object-oriented design written in the plain-text JYN
notation (a .jyn file) and writes one C# file per package, a namespace
holding the package's classes and interfaces with backing fields,
properties, constructors and method stubs, and one XML Schema file for
every package the design marks for XML.
Design mistakes are reported on standard error at their line and column,
in the form compilers use.  The package also holds a CMake package
(find_package(tarvo) and tarvo_generate) that runs tarvo as a build step.")
set(CPACK_STRIP_FILES ON)

if(UNIX AND TARVO_GZIP)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The changelog's date is the configure time (or SOURCE_DATE_EPOCH).
  set(TARVO_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  string(TIMESTAMP TARVO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${_tarvo_doc}/changelog.Debian @ONLY)
  tarvo_gzip(${_tarvo_doc}/changelog.Debian ${_tarvo_doc}/changelog.Debian.gz)
  install(FILES ${_tarvo_doc}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The package is built outside Debian's archive, so its first upload
  # closes no "intent to package" bug.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tarvo)
endif()
