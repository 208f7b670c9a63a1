#pragma once
// The calls of the VM167 vendor library VM167 that the board layer uses.
// Every argument and result is a 32-bit signed integer.
//
// The library is either the board's own or our no-board stand-in; both
// export these names with C linkage.

#include <stdint.h>

#if defined(__GNUC__)
#define PIDLAB_VM167_EXPORT __attribute__((visibility("default")))
#else
#define PIDLAB_VM167_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sets the board's input/output modes before it is opened; we pass 0, 0, 0.
PIDLAB_VM167_EXPORT int32_t InOutMode(int32_t a, int32_t b, int32_t c);

// Opens the attached boards. A negative result means no board answered.
PIDLAB_VM167_EXPORT int32_t OpenDevices(void);

// The raw count of an analogue input of the board given first (we use 0);
// channels 1..5, 0..1023 spans 0..5 V.
PIDLAB_VM167_EXPORT int32_t ReadAnalogChannel(int32_t device, int32_t channel);

// Sets the pulse-width outputs; the output count (0..255 spans 0..5 V) is the
// second argument, the first and the third are always 0 here.
PIDLAB_VM167_EXPORT int32_t OutputAllPWM(int32_t first, int32_t count, int32_t third);

#ifdef __cplusplus
}
#endif
