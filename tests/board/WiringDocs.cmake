# The wiring the drivers rest on, as the guide's table and the manual page
# give it: the VM167's control signal is on PWM output 1 (the count is the
# first PWM byte of the request, as UsbDriverTest's packets show), the K8055's
# on analogue output 2. A lab that wires by the guide must get a driven process.
file(READ "${SRC}/docs/guide.md" guide)
file(READ "${SRC}/man/pidlab.1" man)
string(REGEX MATCH "\\| control signal u \\|[^\n]*" row "${guide}")
if(NOT row MATCHES "analogue output 2 .*\\| PWM output 1 \\(terminal PWM1\\)")
  message(FATAL_ERROR "guide: the control signal row says '${row}'")
endif()
if(NOT man MATCHES "VM167's PWM output 1 \\(terminal PWM1\\)" OR NOT man MATCHES "K8055's analogue output 2")
  message(FATAL_ERROR "man pidlab: the control signal's terminals are not named as the drivers drive them")
endif()
