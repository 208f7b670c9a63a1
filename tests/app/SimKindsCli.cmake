# The process kinds from the command line: a set saved before the kinds runs
# byte for byte as it did, the kinds' settings are taken, refused or named as
# without effect, and a process file carries them.
set(fixture "${DATA}/pars_before_kinds.txt")
execute_process(COMMAND ${SIM} --seed 7 --ticks 600 --params ${fixture} quant=10
                OUTPUT_VARIABLE now RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ "${DATA}/pars_before_kinds.log" before)
if(NOT rc EQUAL 0 OR NOT now STREQUAL before)
  message(FATAL_ERROR "the run of a set saved before the kinds changed (${rc}): ${err}")
endif()

execute_process(COMMAND ${SIM} --ticks 3 kind=tank RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "kind: 'tank' is not a process kind \\(lags, integrating, inverse-response\\)")
  message(FATAL_ERROR "an unknown kind must be refused clearly (${rc}): ${err}")
endif()
execute_process(COMMAND ${SIM} --ticks 3 valve=ball RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "valve: 'ball' is not a valve characteristic")
  message(FATAL_ERROR "an unknown valve must be refused clearly (${rc}): ${err}")
endif()

# A tank run left open far past its level bound: every number finite, the
# settings it does not read named.
execute_process(COMMAND ${SIM} --ticks 20000 --seed 1 kind=integrating kv=5 u0=0 T1=3 Tz=2 R=20 Manual=1 u_man=5
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR out MATCHES "nan|inf|NAN|INF" OR NOT out MATCHES "1000\\.0")
  message(FATAL_ERROR "a tank run away must stay finite at its bound (${rc}): ${err}")
endif()
foreach(unread "T1 has no effect on the process of kind=integrating"
               "Tz has no effect on the process of kind=integrating"
               "R has no effect: it is the rangeability of the equal-percentage valve \\(valve=linear\\)")
  if(NOT err MATCHES "${unread}")
    message(FATAL_ERROR "expected the warning '${unread}', got: ${err}")
  endif()
endforeach()

# A process file of another kind: revealed whole, and run as the settings.
set(file "${CMAKE_CURRENT_BINARY_DIR}/sim_kinds.process")
execute_process(COMMAND ${SIM} --make-process km=1.5 T1=2 T2=0.5 tau=0.3 sigma=0 kind=inverse-response Tz=0.8
                        valve=equal-percentage R=30
                OUTPUT_FILE ${file} RESULT_VARIABLE rc ERROR_VARIABLE err)
execute_process(COMMAND ${SIM} --reveal ${file} OUTPUT_VARIABLE out)
set(revealed "km=1.5\nT1=2\nT2=0.5\ntau=0.3\nsigma=0\nkind=inverse-response\nkv=0.1\nu0=2.5\nTz=0.8\nvalve=equal-percentage\nR=30\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL revealed)
  message(FATAL_ERROR "--reveal does not give the kind back (${rc}): ${err}\n${out}")
endif()
execute_process(COMMAND ${SIM} --process ${file} --ticks 300 --seed 2 OUTPUT_VARIABLE hidden)
execute_process(COMMAND ${SIM} --ticks 300 --seed 2 km=1.5 T1=2 T2=0.5 tau=0.3 kind=inverse-response Tz=0.8
                        valve=equal-percentage R=30 OUTPUT_VARIABLE open)
file(REMOVE ${file})
if(NOT hidden STREQUAL open OR hidden STREQUAL "")
  message(FATAL_ERROR "a process file of another kind runs otherwise than its settings")
endif()
execute_process(COMMAND ${SIM} --process ${file} kind=lags ERROR_VARIABLE err)
if(NOT err MATCHES "kind is set by the process file")
  message(FATAL_ERROR "a kind beside --process must be refused: ${err}")
endif()

# A tank's step record is identified as integrating, and the rules that need
# a self-regulating process are left out with a warning instead of proposed.
set(tank "${CMAKE_CURRENT_BINARY_DIR}/sim_kinds_tank.txt")
execute_process(COMMAND ${SIM} --ticks 700 --seed 4 kind=integrating kv=0.2 u0=2 T2=0.2 tau=0.5 sigma=0.01
                        Manual=1 u_man=2 --at 100 u_man=2.5
                OUTPUT_FILE ${tank} RESULT_VARIABLE rc ERROR_VARIABLE err)
execute_process(COMMAND ${SIM} --identify ${tank} --rules RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE ${tank})
if(NOT rc EQUAL 0 OR NOT out MATCHES "integrating"
   OR NOT out MATCHES "warning: the model is integrating: CHR set-point, Cohen-Coon, AMIGO, lambda PI assume"
   OR out MATCHES "Cohen-Coon  " OR NOT out MATCHES "SIMC PI")
  message(FATAL_ERROR "a tank's record must be identified as integrating and its rules said honestly (${rc}): ${err}\n${out}")
endif()
