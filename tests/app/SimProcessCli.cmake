# The mystery process as a class meets it: the teacher makes the file and
# reveals it; every text pidlab-sim writes in a whole run on it (the file
# itself, the log, the step figures, the report, the messages) holds none of
# its settings, and identification on the log gives them back.
set(values 1.234567 3.456789 0.789123 0.612345 0.0123457)
set(file "${CMAKE_CURRENT_BINARY_DIR}/sim_lab3.process")
set(log "${CMAKE_CURRENT_BINARY_DIR}/sim_lab3_log.txt")
execute_process(COMMAND ${SIM} --make-process km=1.234567 T1=3.456789 T2=0.789123 tau=0.612345 sigma=0.0123457
                OUTPUT_FILE ${file} RESULT_VARIABLE rc ERROR_VARIABLE err0)
file(READ ${file} made)
if(NOT rc EQUAL 0 OR NOT made MATCHES "^pidlab process 1\n")
  message(FATAL_ERROR "--make-process failed (${rc}): ${err0}\n${made}")
endif()
execute_process(COMMAND ${SIM} --reveal ${file} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "km=1.234567\nT1=3.456789\nT2=0.789123\ntau=0.612345\nsigma=0.0123457\n")
  message(FATAL_ERROR "--reveal does not give the settings back (${rc}):\n${out}")
endif()

execute_process(COMMAND ${SIM} --process ${file} --ticks 600 --seed 3 h=0.1 Manual=1 u_man=0 --at 100 u_man=2
                OUTPUT_FILE ${log} ERROR_VARIABLE err1 RESULT_VARIABLE rc)
file(READ ${log} run)
execute_process(COMMAND ${SIM} --process ${file} --ticks 400 --seed 3 K=1 Ti=4 --at 50 ref=2 --stepinfo -
                OUTPUT_VARIABLE out2 ERROR_VARIABLE err2)
execute_process(COMMAND ${SIM} --report ${log} OUTPUT_VARIABLE out3 ERROR_VARIABLE err3)
execute_process(COMMAND ${SIM} --process ${file} tau=1 OUTPUT_VARIABLE out4 ERROR_VARIABLE err4)
if(NOT err4 MATCHES "tau is set by the process file")
  message(FATAL_ERROR "a hidden setting beside --process must be refused: ${err4}")
endif()
# A damaged file is refused without quoting what it decodes to.
string(REPLACE "\n3" "\n4" damaged "${made}")
string(REPLACE "\na" "\nb" damaged "${damaged}")
string(REPLACE "\n8" "\n9" damaged "${damaged}")
file(WRITE "${file}.damaged" "${damaged}")
execute_process(COMMAND ${SIM} --process ${file}.damaged RESULT_VARIABLE rc5 OUTPUT_VARIABLE out5 ERROR_VARIABLE err5)
if(rc5 EQUAL 0 OR NOT err5 MATCHES "damaged")
  message(FATAL_ERROR "a damaged process file must be refused (${rc5}): ${err5}")
endif()
set(all "${made}${err0}${run}${err1}${out2}${err2}${out3}${err3}${out4}${err4}${out5}${err5}")
foreach(v IN LISTS values)
  string(REPLACE "." "," comma ${v})
  string(FIND "${all}" "${v}" at)
  string(FIND "${all}" "${comma}" at_comma)
  if(NOT at EQUAL -1 OR NOT at_comma EQUAL -1)
    message(FATAL_ERROR "the setting ${v} shows in what pidlab-sim wrote")
  endif()
endforeach()

# A parameter set saved in the window with the process file loaded names the
# file; --params runs on that process (over the set's own process values),
# exactly as --process does, and refuses the process's settings beside it.
set(set_file "${CMAKE_CURRENT_BINARY_DIR}/sim_lab3_set.txt")
file(WRITE ${set_file} "km 9\nT1 9\nT2 9\ntau 0.1\nsigma 0.5\nprocess_file ${file}\n")
execute_process(COMMAND ${SIM} --params ${set_file} --ticks 600 --seed 3 h=0.1 Manual=1 u_man=0 --at 100 u_man=2
                OUTPUT_VARIABLE run6 ERROR_VARIABLE err6 RESULT_VARIABLE rc6)
if(NOT rc6 EQUAL 0 OR NOT run6 STREQUAL run)
  message(FATAL_ERROR "a set naming the process file must run on it as --process does (${rc6}): ${err6}")
endif()
execute_process(COMMAND ${SIM} --params ${set_file} km=2 RESULT_VARIABLE rc7 ERROR_VARIABLE err7 OUTPUT_QUIET)
if(rc7 EQUAL 0 OR NOT err7 MATCHES "names the process file")
  message(FATAL_ERROR "a process setting beside a set naming a process file must be refused (${rc7}): ${err7}")
endif()
file(REMOVE "${set_file}")

execute_process(COMMAND ${SIM} --identify ${log} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${log}" "${file}" "${file}.damaged")
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nk = 1\\.2(3|4)[0-9]* ± " OR NOT out MATCHES "\nT1 = 3\\.4[0-9]* ± "
   OR NOT out MATCHES "\nT2 = 0\\.(7|8)[0-9]* ± " OR NOT out MATCHES "\ntau = 0\\.6[0-9]* ± ")
  message(FATAL_ERROR "identification on the mystery process must recover it (${rc}): ${err}\n${out}")
endif()
