# Installs the built tarvo into a scratch prefix and configures and builds
# the consumer project against it: find_package(tarvo) with its version
# check, the imported tarvo::tarvo, and tarvo_generate's target, which runs
# tarvo when the design changed and not otherwise.
#
# Given: BUILD (tarvo's build folder), SOURCE (this folder), WORK (a scratch
# folder, emptied first), GENERATOR.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(consumer ${WORK}/consumer)
file(COPY ${SOURCE}/consumer/CMakeLists.txt DESTINATION ${consumer})
file(COPY ${SOURCE}/../../examples/shop.jyn DESTINATION ${consumer})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(b ${WORK}/build)
run(${CMAKE_COMMAND} -S ${consumer} -B ${b} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
file(READ ${b}/program.txt program)
file(REAL_PATH "${program}" program)
file(REAL_PATH "${prefix}/bin/tarvo" installed)
expect("tarvo::tarvo is ${program}, not ${installed}" program STREQUAL installed)

run(${CMAKE_COMMAND} --build ${b})
set(cs ${b}/gen/csharp/shop.cs)
expect("the build did not generate ${cs}" EXISTS ${cs})
file(READ ${cs} written)
file(REMOVE_RECURSE ${WORK}/reference)
file(MAKE_DIRECTORY ${WORK}/reference)
run(${prefix}/bin/tarvo -q -o ${WORK}/reference/out ${consumer}/shop.jyn)
file(READ ${WORK}/reference/out/csharp/shop.cs reference)
expect("the generated file differs from tarvo's own run" written STREQUAL reference)

# Nothing changed: no run (tarvo would empty its folder, the marker with it; a schema file, since
# tarvo refuses to empty a folder that holds what no run of it writes).
set(marker ${b}/gen/marker.xsd)
file(WRITE ${marker} "")
run(${CMAKE_COMMAND} --build ${b})
expect("tarvo ran again although the design did not change" EXISTS ${marker})
# The design changed: a run.
file(TOUCH ${consumer}/shop.jyn)
run(${CMAKE_COMMAND} --build ${b})
expect("tarvo did not run again after the design changed" NOT EXISTS ${marker})
# A file named among OUTPUTS is gone: a run.
file(WRITE ${marker} "")
file(REMOVE ${cs})
run(${CMAKE_COMMAND} --build ${b})
expect("tarvo did not run again when ${cs} was gone" EXISTS ${cs} AND NOT EXISTS ${marker})
# The whole output folder is gone: a run, although no file was named.
file(REMOVE_RECURSE ${b}/gen-unnamed)
run(${CMAKE_COMMAND} --build ${b} --target shop_unnamed)
expect("the unnamed run did not write" EXISTS ${b}/gen-unnamed/csharp/shop.cs)
file(REMOVE_RECURSE ${b}/gen-unnamed)
run(${CMAKE_COMMAND} --build ${b} --target shop_unnamed)
expect("tarvo did not run again when its folder was gone" EXISTS ${b}/gen-unnamed/csharp/shop.cs)

# COMPILABLE hands --compilable to tarvo.
file(GLOB_RECURSE rules ${b}/CMakeFiles/shop_compilable.dir/*)
set(found OFF)
foreach(rule ${rules})
  file(READ ${rule} text)
  if(text MATCHES "-q -o [^\n]*gen-compilable --compilable -- ")
    set(found ON)
  endif()
endforeach()
if(NOT found)
  file(READ ${b}/build.ninja text)
  if(text MATCHES "-q -o [^\n]*gen-compilable --compilable -- ")
    set(found ON)
  endif()
endif()
expect("the COMPILABLE rule does not pass --compilable" found)

# The version file: another major version is not this package.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/build2 -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${prefix} -DWANTED_VERSION=2.0
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
expect("find_package(tarvo 2.0) was satisfied by this version" NOT rc EQUAL 0)
expect("the refusal does not say the version differs:\n${err}" err MATCHES "requested version \"2.0\"")
file(REMOVE_RECURSE ${WORK})
