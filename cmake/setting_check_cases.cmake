# The cases of a configure-time setting check, run from a test script: each
# runs the check script in a cmake of its own (a refusal ends its cmake)
# with the given -D definitions. `outcome` is ok or refused; a refusal must
# name the setting in `refusal`. The failures gather in `failures`, which
# the caller reports at its end.
function(expect_setting_check outcome refusal check)
  set(definitions "")
  foreach(definition IN LISTS ARGN)
    list(APPEND definitions "-D${definition}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${definitions} -P "${check}"
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE error)
  if(outcome STREQUAL "ok" AND NOT code EQUAL 0)
    set(failures "${failures}\n  refused: ${ARGN}: ${error}" PARENT_SCOPE)
  elseif(outcome STREQUAL "refused" AND (code EQUAL 0 OR NOT error MATCHES "${refusal}"))
    set(failures "${failures}\n  not refused by ${refusal}: ${ARGN}: ${error}" PARENT_SCOPE)
  endif()
endfunction()
