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

# The same run from a parameter file; the runner simulates whatever it says.
set(pars "${CMAKE_CURRENT_BINARY_DIR}/sim_cli_pars.txt")
file(WRITE "${pars}" "K 1.5\nTi 3\ntau 0.25\nSimulation 0\n")
execute_process(COMMAND ${SIM} --ticks 3 --params ${pars} ref=2
                RESULT_VARIABLE rc OUTPUT_VARIABLE from_file ERROR_VARIABLE err)
file(REMOVE "${pars}")
if(NOT rc EQUAL 0 OR NOT from_file STREQUAL out)
  message(FATAL_ERROR "--params run differs (${rc}): ${err}\n${from_file}")
endif()
execute_process(COMMAND ${SIM} --params ${pars} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "sim_cli_pars.txt: The file could not be opened" OR NOT out STREQUAL "")
  message(FATAL_ERROR "a missing parameter file must fail clearly: rc ${rc}, stderr: ${err}")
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
