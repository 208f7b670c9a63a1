// Tick steps and tick values of the chart figure's axes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "display/AxisTicks.h"

using namespace pidlab;

namespace {

TEST(AxisTicks, NiceStep) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double span;
    int max_ticks;
    double step;
  } const cases[] = {
      {240.67, 10, 50},  // the default sweep: 722 px at 3 px/s
      {5, 5, 1},         // the volt scale
      {5, 10, 0.5},     {100, 10, 10}, {101, 10, 20}, {0.03, 6, 0.005}, {7220, 8, 1000}, {1, 1, 1},
      {0.7, 7, 0.1},    {0, 10, 1},    {-5, 10, 1},   {inf, 10, 1},     {5, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(NiceTickStep(c.span, c.max_ticks), c.step, c.step * 1e-12) << c.span << " / " << c.max_ticks;
  }
}

TEST(AxisTicks, ValuesInARange) {
  struct Case {
    double low, high, step;
    std::vector<double> ticks;
  } const cases[] = {
      {0, 5.025, 1, {0, 1, 2, 3, 4, 5}},
      {37.5, 278.2, 50, {50, 100, 150, 200, 250}},
      {-0.3, 0.25, 0.1, {-0.3, -0.2, -0.1, 0, 0.1, 0.2}},
      {0.1, 0.3, 0.1, {0.1, 0.2, 0.3}},  // ends within rounding are kept
      {5, 1, 1, {}},
      {0, 1, 0, {}},
      {0, 1e9, 1e-3, {}},  // too many: none rather than millions
  };
  for (const Case& c : cases) {
    const std::vector<double> got = TickValues(c.low, c.high, c.step);
    ASSERT_EQ(got.size(), c.ticks.size()) << c.low << ".." << c.high;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-12) << i;
  }
  EXPECT_FALSE(std::signbit(TickValues(-1, 1, 0.1)[10]));  // 0, not -0

  // The guard against millions sits at 1000 values: up to it every tick is
  // given, one beyond it none.
  struct Cap {
    double low, high, step;
    size_t count;
  } const caps[] = {{0, 999, 1, 1000}, {0, 1000, 1, 0}, {-0.5, 49.45, 0.05, 1000}, {-0.5, 49.5, 0.05, 0}};
  for (const Cap& c : caps) {
    const std::vector<double> got = TickValues(c.low, c.high, c.step);
    ASSERT_EQ(got.size(), c.count) << c.low << ".." << c.high << " by " << c.step;
    if (c.count > 0) {
      EXPECT_NEAR(got.back(), c.high, 1e-9);
    }
  }
}

}  // namespace
