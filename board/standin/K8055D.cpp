// Stand-in for the K8055D library on a machine without the board: it behaves
// as if no board were attached, so the program runs (showing "Not ok!") and
// can be used on the simulated process.

#include "board/vendor/K8055D.h"

extern "C" {

int32_t OpenDevice(int32_t /*address*/) {
  return -1;
}  // no board answers

int32_t ReadAnalogChannel(int32_t /*channel*/) {
  return 0;
}

// Nothing takes the output; report that, though the board layer ignores it.
int32_t OutputAnalogChannel(int32_t /*channel*/, int32_t /*count*/) {
  return -1;
}

}  // extern "C"
