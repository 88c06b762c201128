# Fails when PROGRAM needs at start one of the shared libraries FORBIDDEN
# names (a ;-list of patterns): each is loaded, and its symbols resolved, by
# every run, however short, of a command that has no use for it.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${status}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
if(NOT needed)
  message(FATAL_ERROR "${PROGRAM}: no shared library found in its headers")
endif()
foreach(entry ${needed})
  foreach(pattern ${FORBIDDEN})
    if(entry MATCHES "${pattern}")
      message(FATAL_ERROR "${PROGRAM} needs at start ${entry}, which matches ${pattern}")
    endif()
  endforeach()
endforeach()
