# pidlab-sim --relay as a user runs it: the cycles, Ku, Pu, the model and the
# proposals; exit 1 with the reason when the cycle does not converge; a
# refusal for a relay that cannot switch.
set(process ref=2 tau=1 T1=2 T2=0.5 h=0.01 --ticks 3000)
execute_process(COMMAND ${SIM} --relay 0.5 ${process}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^hysteresis [^\n]+ V: 3 standard deviations of y_f's noise \\([^\n]+ V\\) over 700 ticks \\(7 s\\) settled before the relay switched\nbias 2 V: the mean output over the same ticks\ncycle 1: period [0-9.]+ s, amplitude [0-9.]+ V\n"
   OR NOT out MATCHES "converged\ndescribing function: Ku = [0-9.]+, Pu = [0-9.]+ s [^\n]+\nKu = 3.4[0-9]*\nPu = 4.7[0-9]* s\nmodel: k0 = 1, T1 = 2(\\.00[0-9])? s, T2 = 0.(4|5)[0-9]* s, dead time (1|0.99[0-9]*|1.00[0-9]*) s; as a first-order lag by the half rule, L = [0-9.]+ s \\(process dead time [0-9.]+ s\\), T = [0-9.]+ s\n"
   OR NOT out MATCHES "\nZN frequency PID +[0-9.]+" OR NOT out MATCHES "\nAMIGO "
   OR NOT out MATCHES "\nwarning: static gain 1 = mean y / mean u over the cycles, assuming 0 V out at 0 V in"
   OR NOT err MATCHES "relay: warning: static gain")
  message(FATAL_ERROR "a converged relay run must print its figures (${rc}): ${err}\n${out}")
endif()

# With the log: the same figures after the log lines of every tick.
execute_process(COMMAND ${SIM} --relay 0.5 --relay-log ${process}
                RESULT_VARIABLE rc OUTPUT_VARIABLE logged ERROR_VARIABLE err)
string(REGEX MATCHALL "\n[0-9]+\\.[0-9]+  " lines "${logged}")
list(LENGTH lines count)
if(NOT rc EQUAL 0 OR count LESS 3000 OR NOT logged MATCHES "\nKu = ")
  message(FATAL_ERROR "--relay-log must print the log lines too (${rc}, ${count} lines): ${err}")
endif()

execute_process(COMMAND ${SIM} --relay 0.5 --max-time 12 ${process}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "no convergence within the time limit"
   OR NOT out MATCHES "cycle 1:" OR out MATCHES "Ku =")
  message(FATAL_ERROR "an unconverged relay must exit 1 with the reason: rc ${rc}, stderr: ${err}")
endif()

foreach(bad "--relay;0" "--relay;0.5;--bias;-1" "--relay;0.5;--hysteresis;-0.1" "--relay;x")
  execute_process(COMMAND ${SIM} ${bad} ${process} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "pidlab-sim: .*(0 V|0-5 V|floating point)")
    message(FATAL_ERROR "'${bad}' must be refused: rc ${rc}, stderr: ${err}")
  endif()
endforeach()

# A loop that never settles: the relay watches, switches nothing and says
# why and what to do; with both values given it starts at once.
execute_process(COMMAND ${SIM} --relay 0.5 ${process} AutoRef=1 ref_low=1.5 ref_high=2.5 ref_per=10
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR out MATCHES "cycle 1:"
   OR NOT err MATCHES "relay: y did not settle within 140 s: over its last 700 ticks \\(7 s\\), standard deviation of y_f 0.6[0-9]+ V against"
   OR NOT err MATCHES "give --hysteresis and --bias to start without waiting")
  message(FATAL_ERROR "a loop that does not settle must end the relay before it switches: rc ${rc}\n${err}\n${out}")
endif()
execute_process(COMMAND ${SIM} --relay 0.5 --hysteresis 0.01 --bias 2 ${process} AutoRef=1 ref_low=1.5 ref_high=2.5 ref_per=10
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "^cycle 1: period")
  message(FATAL_ERROR "a relay with both values given starts without watching: rc ${rc}\n${err}\n${out}")
endif()
