# tarvo_generate(TARGET <name> DESIGN <file> OUTPUT_DIR <dir> [COMPILABLE]
#                [OUTPUTS <file>...])
#
# Adds the target <name> (built by default) that runs
#   tarvo -q -o <dir> [--compilable] -- <file>
# whenever the design changed since the last run or the program did, and
# whenever the output is gone: the stamp of the last run, .tarvo-stamp,
# lies in OUTPUT_DIR itself, so that removing the folder brings the run
# back.  OUTPUTS names the files the design gives, relative to OUTPUT_DIR
# (csharp/shop.cs, shop.xsd): they are the command's outputs, so that a
# missing one is made again and other targets may use them as sources.  A
# relative DESIGN is taken from the current source folder, a relative
# OUTPUT_DIR from the current binary folder; tarvo empties OUTPUT_DIR first,
# so give it a folder of its own.  The program is the imported or built
# target tarvo::tarvo.
function(tarvo_generate)
  cmake_parse_arguments(TARVO "COMPILABLE" "TARGET;DESIGN;OUTPUT_DIR" "OUTPUTS" ${ARGN})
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
  set(stamp "${out}/.tarvo-stamp")
  set(outputs "${stamp}")
  foreach(file IN LISTS TARVO_OUTPUTS)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${out}")
    list(APPEND outputs "${file}")
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND tarvo::tarvo ${options} -- "${design}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${design}" tarvo::tarvo
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "tarvo: generating ${TARVO_OUTPUT_DIR} from ${TARVO_DESIGN}"
    VERBATIM)
  add_custom_target(${TARVO_TARGET} ALL DEPENDS ${outputs})
endfunction()
