# pidlab-sim as a user runs it: lines on stdout and exit 0; a clear message
# and a non-zero exit for a bad setting.
execute_process(COMMAND ${SIM} --ticks 3 K=1.5 Ti=3 tau=0.25 ref=2
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pidlab-sim failed (${rc}): ${err}")
endif()
string(REGEX MATCHALL "\n" newlines "${out}")
list(LENGTH newlines count)
if(NOT count EQUAL 3 OR NOT out MATCHES "^0\\.000  ")
  message(FATAL_ERROR "unexpected output:\n${out}")
endif()

execute_process(COMMAND ${SIM} --ticks 3 tua=1
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "unknown setting 'tua'" OR NOT out STREQUAL "")
  message(FATAL_ERROR "a bad setting must fail clearly: rc ${rc}, stderr: ${err}")
endif()

execute_process(COMMAND ${SIM} K=abc RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "'abc' is not a valid floating point value")
  message(FATAL_ERROR "a bad value must fail clearly: rc ${rc}, stderr: ${err}")
endif()
