# pidlab-sim --analyse as a teacher runs it: the box lines and the proposal on
# stdout with exit 0; a degenerate record's reason on stderr and a non-zero exit.
set(record "${CMAKE_CURRENT_BINARY_DIR}/sim_analyse_record.txt")
set(text "0 0 0 \n")
# A step of 1 at t = 0 and a ramp of y from 0 to 1 between t = 19 s and 29 s,
# one entry a second: the record's spacing is the h of the analysis.
foreach(i RANGE 1 60)
  math(EXPR t "${i} - 1")
  math(EXPR tenth "${i} - 20")
  if(i LESS 20)
    set(y 0)
  elseif(i LESS 30)
    set(y 0.${tenth})
  else()
    set(y 1)
  endif()
  string(APPEND text "${t} ${y} 1 \n")
endforeach()
file(WRITE "${record}" "${text}")

execute_process(COMMAND ${SIM} --analyse ${record} c_h=0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^assumed: h = 1 s \\(the record's spacing\\), N = 10, c_h = 0, lev1 = 0.3, lev2 = 0.8\nk0=1\nL=[^\n]+\nT=[^\n]+\nT63=[^\n]+\nK=[^\n]+\nTi=[^\n]+\nTd=[^\n]+\n$")
  file(REMOVE "${record}")
  message(FATAL_ERROR "unexpected analysis (${rc}): ${err}\n${out}")
endif()

execute_process(COMMAND ${SIM} --analyse ${record} lev1=0.5 lev2=0.5
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${record}")
if(rc EQUAL 0 OR NOT err MATCHES "sim_analyse_record.txt: lev1 and lev2 must differ" OR NOT out STREQUAL "")
  message(FATAL_ERROR "equal levels must fail clearly: rc ${rc}, stderr: ${err}")
endif()

execute_process(COMMAND ${SIM} --analyse ${record} lev3=1 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "unknown setting 'lev3'")
  message(FATAL_ERROR "an unknown setting must fail clearly: rc ${rc}, stderr: ${err}")
endif()
