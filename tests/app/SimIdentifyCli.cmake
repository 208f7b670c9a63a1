# pidlab-sim --identify as a student runs it: a data log of the loop under PI
# with the automatic square-wave reference gives the simulated process back;
# a step-test record is read too; a record without a model exits 1 with the
# reason, a bad argument 2.
set(log "${CMAKE_CURRENT_BINARY_DIR}/sim_identify_log.txt")
execute_process(COMMAND ${SIM} --ticks 1340 --seed 1 sigma=0.05 h=0.1 km=1.5 T1=3 T2=0.001 tau=0.8 K=0.8
                        Ti=3 Td=0 ref_low=1 ref_high=2 ref_per=30 AutoRef=1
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

# Reverse acting (u up, y down), a manual step: the model keeps its sign, the
# rules propose negative gains.
set(reverse "${CMAKE_CURRENT_BINARY_DIR}/sim_identify_reverse.txt")
execute_process(COMMAND ${SIM} --ticks 900 --seed 2 sigma=0.05 h=0.1 km=-1 T1=2 T2=0.001 tau=0.5 Manual=1
                        u_man=1 --at 300 u_man=2
                OUTPUT_FILE ${reverse} RESULT_VARIABLE rc)
execute_process(COMMAND ${SIM} --identify ${reverse} --from 20 --model fopdt --rules
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nk = -(1|0\\.99)[0-9.]* ± " OR NOT out MATCHES "\nlambda PI +-0\\.[0-9]+ +2"
   OR NOT out MATCHES "\nSIMC PI +-[0-9]" OR NOT err MATCHES "^([^\n]*: warning: [^\n]*\n)*$")
  message(FATAL_ERROR "a reverse-acting process must keep its sign (${rc}): ${err}\n${out}")
endif()
# The same record from its first sample, where u jumped from 0: said in words.
execute_process(COMMAND ${SIM} --identify ${reverse} --model fopdt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${reverse}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nwarning: the record may not begin at rest"
   OR NOT err MATCHES "warning: the record may not begin at rest")
  message(FATAL_ERROR "a record that does not begin at rest must say so (${rc}): ${err}\n${out}")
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
