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
if(rc EQUAL 0 OR NOT err MATCHES "K: 'abc' is not a valid floating point value" OR err MATCHES "Settings, by field name")
  message(FATAL_ERROR "a bad value must fail clearly: rc ${rc}, stderr: ${err}")
endif()

# A log that cannot be written (a full disk) ends the run with the reason.
execute_process(COMMAND ${SIM} --ticks 100000 OUTPUT_FILE /dev/full
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err STREQUAL "pidlab-sim: writing the log failed: No space left on device\n")
  message(FATAL_ERROR "a failed log write must be reported: rc ${rc}, stderr: ${err}")
endif()

# A file without a single known key is almost certainly the wrong file: the
# run goes on, with a warning.
set(wrong "${CMAKE_CURRENT_BINARY_DIR}/sim_cli_wrong.txt")
file(WRITE "${wrong}" "0.1 0.2 0.3\n0.2 0.4 0.5\n")
execute_process(COMMAND ${SIM} --ticks 2 --params ${wrong}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${wrong}")
if(NOT rc EQUAL 0 OR NOT err MATCHES "sim_cli_wrong.txt holds no parameter this program knows" OR out STREQUAL "")
  message(FATAL_ERROR "a file with no known key must warn and run: rc ${rc}, stderr: ${err}")
endif()

# A file that never ends is refused once past the bound, not read until memory runs out.
execute_process(COMMAND ${SIM} --ticks 2 --params /dev/zero
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "/dev/zero: The file is larger than 1 MiB" OR NOT out STREQUAL "")
  message(FATAL_ERROR "an endless parameter file must be refused: rc ${rc}, stderr: ${err}")
endif()
