# pidlab-sim --identify as a student runs it: a data log of the loop under PI
# with the automatic square-wave reference gives the simulated process back;
# a step-test record is read too; a record without a model exits 1 with the
# reason, a bad argument 2.
set(log "${CMAKE_CURRENT_BINARY_DIR}/sim_identify_log.txt")
execute_process(COMMAND ${SIM} --ticks 1340 --seed 1 sigma=0.05 h=0.1 km=1.5 T1=3 T2=0.001 tau=0.8 K=0.8
                        Ti=3 Td=0 AutoRef=1 ref_low=1 ref_high=2 ref_per=30
                OUTPUT_FILE ${log} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the log run failed: ${rc}")
endif()

execute_process(COMMAND ${SIM} --identify ${log} --from 44 --rules
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^record: data log\nmodel: FOPDT \\(auto: "
   OR NOT out MATCHES "\nk = 1\\.(5|49)[0-9]* ± " OR NOT out MATCHES "\nT = (2\\.9|3\\.0)[0-9]* ± [^\n]+ s\n"
   OR NOT out MATCHES "\ntau = 0\\.[78][0-9]* ± [^\n]+ \\(the process dead time\\)\n"
   OR NOT out MATCHES "\nfit = 9[0-9]\\.[0-9][0-9] %, residual std = "
   OR NOT out MATCHES "\nwindow rule +-?[0-9]" OR NOT out MATCHES "\nlambda PI +")
  message(FATAL_ERROR "unexpected identification (${rc}): ${err}\n${out}")
endif()

execute_process(COMMAND ${SIM} --identify ${log} --model integrating --to 40
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "model: integrating \\(as asked\\)" OR NOT out MATCHES "y holds still at u = ")
  message(FATAL_ERROR "the integrating model was not given (${rc}): ${err}\n${out}")
endif()

execute_process(COMMAND ${SIM} --identify ${DATA}/window_steptest.txt --model fopdt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^record: step-test record\nmodel: FOPDT \\(as asked\\)")
  message(FATAL_ERROR "the step-test record was not identified (${rc}): ${err}\n${out}")
endif()

execute_process(COMMAND ${SIM} --ticks 50 Manual=1 OUTPUT_FILE ${log})
execute_process(COMMAND ${SIM} --identify ${log} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${log}")
if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "no model: u never changes")
  message(FATAL_ERROR "a record without a model must exit 1 with the reason: ${rc}, ${err}")
endif()

execute_process(COMMAND ${SIM} --identify ${log} --model arx RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--model takes fopdt, sopdt, integrating or auto")
  message(FATAL_ERROR "a bad model must exit 2: ${rc}, ${err}")
endif()
