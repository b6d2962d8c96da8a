# Installs the built tarvo into a scratch prefix and builds a C# program
# with xbuild that takes its code from a design through the installed
# Tarvo.targets: built, built again without running tarvo, built again
# after the design changed and after its folder was removed, and a design
# error shown as an MSBuild error with its place and code.
#
# Given: BUILD (tarvo's build folder), SOURCE (this folder), WORK (a scratch
# folder, emptied first).
find_program(XBUILD xbuild)
find_program(MONO mono)
if(NOT XBUILD OR NOT MONO)
  message("skipped: xbuild and mono are not installed (tools/install-deps.sh test installs them)")
  return()
endif()

function(xbuild expected_rc)
  execute_process(COMMAND ${XBUILD} /nologo /p:TarvoTargets=${targets} ${ARGN} app.csproj
                  WORKING_DIRECTORY ${app} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(last_output "${out}${err}" PARENT_SCOPE)
  if(expected_rc EQUAL 0 AND NOT rc EQUAL 0)
    message(FATAL_ERROR "xbuild failed (${rc}):\n${out}\n${err}")
  elseif(NOT expected_rc EQUAL 0 AND rc EQUAL 0)
    message(FATAL_ERROR "xbuild succeeded, a failure was expected:\n${out}\n${err}")
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(app ${WORK}/app)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
set(targets ${prefix}/share/tarvo/msbuild/Tarvo.targets)
if(NOT EXISTS ${targets} OR NOT EXISTS ${prefix}/share/tarvo/msbuild/Tarvo.props)
  message(FATAL_ERROR "the install has no ${targets} and Tarvo.props beside it")
endif()
file(COPY ${SOURCE}/msbuild/app.csproj ${SOURCE}/msbuild/Program.cs ${SOURCE}/msbuild/shop.jyn
     DESTINATION ${app})

# The first build: tarvo, found beside the targets file, writes the design's
# C# into a folder of its own under obj/, and the program compiles with it.
xbuild(0)
set(generated ${app}/obj/Debug/tarvo/shop)
expect("no C# from the design in ${generated}" EXISTS ${generated}/csharp/shop.cs)
expect("the program was not built" EXISTS ${app}/bin/shopapp.exe)
expect("the generated code was handed to the compiler more than once"
       NOT last_output MATCHES "CS2002")
execute_process(COMMAND ${MONO} ${app}/bin/shopapp.exe OUTPUT_VARIABLE said RESULT_VARIABLE rc)
expect("the program did not run with the generated classes: ${rc} ${said}" rc EQUAL 0 AND said STREQUAL "tea\n")

# Nothing changed: tarvo does not run (it would empty its folder, and the
# marker with it: a schema file, as tarvo empties only a tree of its own
# shape), and the build still compiles the generated files.
file(WRITE ${generated}/marker.xsd "")
file(REMOVE ${app}/bin/shopapp.exe)
xbuild(0)
expect("tarvo ran although the design did not change" EXISTS ${generated}/marker.xsd)
expect("the build without a run of tarvo did not compile the generated code" EXISTS ${app}/bin/shopapp.exe)

# The design changed: tarvo runs again, and its new class is compiled.
file(READ ${app}/shop.jyn design)
file(WRITE ${app}/shop.jyn "${design}-  ---------------------------  C_Magazine\n   issue  p int32 = 0\n\n")
xbuild(0)
expect("tarvo did not run after the design changed" NOT EXISTS ${generated}/marker.xsd)
file(READ ${generated}/csharp/shop.cs code)
expect("the changed design's class is not in the generated code" code MATCHES "class Magazine")

# The generated folder is gone: tarvo runs again.
file(REMOVE_RECURSE ${generated})
xbuild(0)
expect("tarvo did not run when its folder was gone" EXISTS ${generated}/csharp/shop.cs)

# A rebuild cleans the generated files and their stamps together: the
# design is written again and the program compiles with it.
file(REMOVE ${app}/bin/shopapp.exe)
xbuild(0 /t:Rebuild)
expect("the rebuild did not write the design again" EXISTS ${generated}/csharp/shop.cs)
expect("the rebuild did not build the program" EXISTS ${app}/bin/shopapp.exe)

# A mistake in the design is an MSBuild error at the design's line and
# column, with its code, in the build's own list of errors.
file(WRITE ${app}/shop.jyn "A mistake\n-  pakc shop\n")
xbuild(1)
string(FIND "${last_output}" "\nErrors:" errors)
expect("xbuild lists no errors" NOT errors EQUAL -1)
string(SUBSTRING "${last_output}" ${errors} -1 listed)
expect("the design error is not in xbuild's list of errors with its place and code"
       listed MATCHES "error : [^\n]*shop\\.jyn\\(2,4\\): error TARVO1001: unknown entry \"pakc\"")
file(REMOVE_RECURSE ${WORK})
