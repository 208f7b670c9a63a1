# pidlab-sim --stepinfo and --analyse --rules as a student or teacher runs
# them: on the step test of the window's end-to-end test and on a saved data
# log; figures on stdout with exit 0, a file that cannot be read with exit 2.
set(steptest "${DATA}/window_steptest.txt")
set(log "${CMAKE_CURRENT_BINARY_DIR}/sim_judge_log.txt")

execute_process(COMMAND ${SIM} --analyse ${steptest} --rules
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^assumed: h = 0.1 s \\(the record's spacing\\), N = 10, c_h = 1, lev1 = 0.3, lev2 = 0.8; predicted on the least-squares SOPDT fit of the step-test record, k = [^\n]+ s\nk0=[^\n]+\nL=[^\n]+\nT=[^\n]+\nT63=[^\n]+\nK=[^\n]+\nTi=[^\n]+\nTd=[^\n]+\n\nrule +K +Ti \\[s\\] +Td \\[s\\] +overshoot \\[%\\] +settling \\[s\\] +IAE ref \\[V·s\\] +IAE load \\[V·s\\] +Ms +GM +PM \\[°\\]\nwindow rule +[0-9]"
   OR NOT out MATCHES "\nlambda PI +[0-9.]+ +[0-9.]+ +0 +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+\nPredicted on [^\n]+ h = 0.1 s, N = 10;[^\n]+\n(warning: [^\n]+\n)*$")
  message(FATAL_ERROR "unexpected rule table (${rc}): ${err}\n${out}")
endif()

execute_process(COMMAND ${SIM} --stepinfo ${steptest} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^step 1 at t = 30 s \\(step test: judged against the final value\\)\n"
   OR NOT out MATCHES "\n  settling time \\+-2 %   [0-9.]+ s\n")
  message(FATAL_ERROR "unexpected step-test figures (${rc}): ${err}\n${out}")
endif()

# A log saved by a run with the automatic reference: a step every 15 s.
execute_process(COMMAND ${SIM} --ticks 700 --seed 1 AutoRef=1 OUTPUT_FILE ${log} RESULT_VARIABLE rc)
execute_process(COMMAND ${SIM} --stepinfo ${log} --band 5 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${log}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "^step 1 at t = [0-9.]+ s: ref 1 -> 3\n" OR NOT out MATCHES "\nstep 4 at "
   OR NOT out MATCHES "\n  settling time \\+-5 %   [0-9.]+ s\n" OR out MATCHES "nan|inf")
  message(FATAL_ERROR "unexpected log figures (${rc}): ${err}\n${out}")
endif()

execute_process(COMMAND ${SIM} --stepinfo ${log} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "sim_judge_log.txt: The file could not be opened" OR NOT out STREQUAL "")
  message(FATAL_ERROR "a missing log must fail clearly: rc ${rc}, stderr: ${err}")
endif()
