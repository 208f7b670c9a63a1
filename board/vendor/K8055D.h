#pragma once
// The calls of the K8055 (VM110) vendor library K8055D that the board layer
// uses. Every argument and result is a 32-bit signed integer.
//
// The library is either the board's own or our no-board stand-in; both
// export these names with C linkage.

#include <stdint.h>

#if defined(__GNUC__)
#define PIDLAB_K8055D_EXPORT __attribute__((visibility("default")))
#else
#define PIDLAB_K8055D_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Opens the board at the given address (we use 0). A negative result means
// no board answered.
PIDLAB_K8055D_EXPORT int32_t OpenDevice(int32_t address);

// The raw count of an analogue input (channels 1 and 2; 0..255 spans 0..5 V).
PIDLAB_K8055D_EXPORT int32_t ReadAnalogChannel(int32_t channel);

// Sets an analogue output (we drive channel 2) to a count (0..255 spans 0..5 V).
PIDLAB_K8055D_EXPORT int32_t OutputAnalogChannel(int32_t channel, int32_t count);

#ifdef __cplusplus
}
#endif
