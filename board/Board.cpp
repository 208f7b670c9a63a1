#include "board/Board.h"

#include <cmath>
#include <limits>

namespace pidlab {

const char* BoardStatusText(int32_t open_result) {
  return open_result >= 0 ? "Ok!" : "Not ok!";
}

int32_t OutputCount(double volts) {
  // 255 counts per 5 V. Kept as the product volts * 255 * 0.2 in this order:
  // volts * 51 rounds differently for some levels just below a whole count.
  const double count = std::trunc(volts * 255 * 0.2);
  if (std::isnan(count)) return 0;
  // Converting a double outside the int32 range is undefined. Such levels only
  // come from manual mode; the nearest count that can be sent is held instead.
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  if (count >= kMax) return std::numeric_limits<int32_t>::max();
  if (count <= kMin) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(count);
}

}  // namespace pidlab
