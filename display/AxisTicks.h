#pragma once
// Tick marks of a figure's axes: a "nice" step (1, 2 or 5 times a power of
// ten) and the multiples of it in a range. Pure arithmetic without Qt.

#include <vector>

namespace pidlab {

// The smallest step of the form {1, 2, 5} x 10^k that divides `span` into at
// most `max_ticks` intervals. 1 for a span that is 0, negative or not finite,
// or for max_ticks < 1.
double NiceTickStep(double span, int max_ticks);

// The multiples of `step` from `low` to `high` (both ends included, with a
// tolerance of a millionth of a step), in rising order; empty when step is
// not positive or the range is empty. Values within that tolerance of 0 are
// exactly 0, so that no tick reads "-0". At most 1000 values.
std::vector<double> TickValues(double low, double high, double step);

}  // namespace pidlab
