# Regenerates the sample log and compares it byte for byte with the shipped one.
execute_process(COMMAND ${GENERATOR} --steady ${SCRATCH} 96 1992-05-14 900 RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "make_kx_log failed: ${made}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SAMPLE} ${SCRATCH} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "samples/day.kx differs from what make_kx_log makes")
endif()
