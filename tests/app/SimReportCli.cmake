# pidlab-sim --report as a teacher runs it: the page on stdout, a file that
# cannot be read named on stderr and as a row, the exit status 0.
set(log "${CMAKE_CURRENT_BINARY_DIR}/sim_report_log.txt")
execute_process(COMMAND ${SIM} --ticks 400 h=0.1 K=1 Ti=3 ref_low=1 ref_high=2 ref_per=20 AutoRef=1
                OUTPUT_FILE ${log} RESULT_VARIABLE rc)
execute_process(COMMAND ${SIM} --report ${log} ${DATA}/window_steptest.txt ${log}.missing
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${log}")
string(REGEX MATCHALL "<svg" figures "${out}")
list(LENGTH figures figures)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^<!DOCTYPE html>" OR NOT figures EQUAL 2
   OR NOT out MATCHES "The file could not be opened" OR NOT err MATCHES "missing: not in the report: ")
  message(FATAL_ERROR "unexpected report (${rc}, ${figures} figures): ${err}\n${out}")
endif()
execute_process(COMMAND ${SIM} --report RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--report needs at least one file")
  message(FATAL_ERROR "--report without files must exit 2: ${rc}, ${err}")
endif()
