# What the package tests share: run(), expect(), and the sanitizer settings
# for the installed tarvo's runs.

# run(<command>...): fails the test when the command fails; its output is
# kept in last_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()
# expect("<what failed>" <condition>...): the last command's output is
# shown with the failure.
macro(expect text)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${text}\n${last_output}")
  endif()
endmacro()

# A sanitized build's tarvo insists on its own handlers of the fault
# signals, as the other tests' runs tell the sanitizers.
foreach(name ASAN_OPTIONS UBSAN_OPTIONS)
  set(ENV{${name}} "$ENV{${name}}:handle_segv=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:handle_sigbus=0")
endforeach()
