# tarvo_generate(TARGET <name> DESIGN <file> OUTPUT_DIR <dir> [COMPILABLE])
#
# Adds the target <name> (built by default) that runs
#   tarvo -q -o <dir> [--compilable] -- <file>
# whenever the design changed since the last run (a stamp file in the
# current binary folder) or the program did.  A relative DESIGN is taken
# from the current source folder, a relative OUTPUT_DIR from the current
# binary folder; tarvo empties OUTPUT_DIR first, so give it a folder of its
# own.  The program is the imported or built target tarvo::tarvo.
function(tarvo_generate)
  cmake_parse_arguments(TARVO "COMPILABLE" "TARGET;DESIGN;OUTPUT_DIR" "" ${ARGN})
  foreach(required TARGET DESIGN OUTPUT_DIR)
    if(NOT TARVO_${required})
      message(FATAL_ERROR "tarvo_generate: ${required} is missing")
    endif()
  endforeach()
  if(TARVO_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvo_generate: unknown arguments ${TARVO_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(design "${TARVO_DESIGN}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out "${TARVO_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(options -q -o "${out}")
  if(TARVO_COMPILABLE)
    list(APPEND options --compilable)
  endif()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${TARVO_TARGET}.tarvo-stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND tarvo::tarvo ${options} -- "${design}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${design}" tarvo::tarvo
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "tarvo: generating ${TARVO_OUTPUT_DIR} from ${TARVO_DESIGN}"
    VERBATIM)
  add_custom_target(${TARVO_TARGET} ALL DEPENDS "${stamp}")
endfunction()
