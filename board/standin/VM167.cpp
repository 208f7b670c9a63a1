// Stand-in for the VM167 library on a machine without the board: it behaves
// as if no board were attached, so the program runs (showing "Not ok!") and
// can be used on the simulated process.

#include "board/vendor/VM167.h"

extern "C" {

// Setting the modes needs no board, so it is accepted.
int32_t InOutMode(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
  return 0;
}

int32_t OpenDevices(void) {
  return -1;
}  // no board answers

int32_t ReadAnalogChannel(int32_t /*device*/, int32_t /*channel*/) {
  return 0;
}

// Nothing takes the output; report that, though the board layer ignores it.
int32_t OutputAllPWM(int32_t /*first*/, int32_t /*count*/, int32_t /*third*/) {
  return -1;
}

}  // extern "C"
