// Where times and values land on the strip chart, the label rule, the end of
// the sweep and the pixels of a segment, including far-off coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "display/ChartGeometry.h"

using namespace pidlab;

namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ChartRow, FortyPixelsPerVoltFromTheBottom) {
  struct Case {
    double v;
    int32_t row;
  };
  const Case cases[] = {
      {5, 1},        // top of the range: row 1, not 0
      {0, 201},      // one below the last row: invisible
      {2.5, 101},    // a saturation signal at 0 %
      {0.025, 200},  // lowest visible value
      {5.049, 0},    // highest visible value
      {5.05, -1},
      {-1, 241},
      {1.0 / 3, 188},  // trunc(13.33)
      {1e300, 201 - kIntMax},
      {-1e300, kIntMax},  // 201 - INT32_MIN would overflow
      {kNaN, 201},
  };
  for (const Case& c : cases) EXPECT_EQ(ChartRow(c.v, kChartHeight), c.row) << "v = " << c.v;
}

TEST(ChartColumn, TruncatesAndReadsAScaleBelowTheFloorAsTheFloor) {
  struct Case {
    double tau, t_scale;
    int32_t col;
  };
  const Case cases[] = {
      {0.1, 3, 0},
      {0.4, 3, 1},
      {240.6, 3, 721},
      {1000, 0, 1},  // t_scale 0 from a parameter file: 0.001
                     // pixels per second
      {999, 0, 0},
      {1000, -4, 1},
      {1000, kNaN, 1},
      {1, 1e300, kIntMax},
      {kNaN, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartColumn(c.tau, c.t_scale), c.col) << "tau = " << c.tau << ", t_scale = " << c.t_scale;
  }
}

TEST(LabelStep, AboutSixtyPixelsBetweenLabels) {
  struct Case {
    double t_scale;
    int32_t step;
  };
  const Case cases[] = {
      {3, 20},   {30, 2}, {60, 1},    {10, 6},    {0.5, 120},  {50, 2},       {50.5, 1}, {20, 3},
      {20.5, 2}, {7, 8},  {1e300, 1}, {0, 60000}, {-4, 60000}, {kNaN, 60000},  // read as 0.001 pixels per
                                                                               // second
  };
  for (const Case& c : cases) EXPECT_EQ(LabelStep(c.t_scale), c.step) << "t_scale = " << c.t_scale;
}

TEST(LabelDue, FirstTickAtOrAfterAMultipleOfTheStep) {
  struct Case {
    double t;
    int32_t t_whole;
    double h, t_scale;
    bool due;
  };
  const Case cases[] = {
      {20.0, 20, 0.1, 3, true},
      {20.0999, 20, 0.1, 3, true},  // the sum of h fell just short of 20 in the tick before
      {20.1, 20, 0.1, 3, false},    // the tick after
      {19.9999, 19, 0.1, 3, false},
      {21.0, 21, 0.1, 3, false},  // not a multiple of 20
      {0.0, 0, 0.1, 3, true},
      {7.5, 7, 1, 60, true},  // a long h still labels once per second
      {7.5, 7, 0.5, 60, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelDue(c.t, c.t_whole, c.h, c.t_scale), c.due) << "t = " << c.t << ", h = " << c.h;
  }
}

TEST(LabelText, DecimalTextEndingSixPixelsPerCharacterLeftOfThePen) {
  struct Case {
    int32_t t_whole;
    std::string text;
    int32_t x0, left;
  };
  const Case cases[] = {
      {0, "0", 0, -6},  // second 0 lies wholly left of the image
      {20, "20", 60, 48},
      {120, "120", 360, 342},
      {-5, "-5", 10, -2},
      {kIntMin, "-2147483648", 0, -66},
      {kIntMax, "2147483647", kIntMin, kIntMin},  // held at the range
  };
  for (const Case& c : cases) {
    const LabelText text = MakeLabelText(c.t_whole);
    EXPECT_EQ(std::string(text.chars.data(), text.length), c.text);
    EXPECT_EQ(LabelLeft(c.x0, text.length), c.left) << c.text;
  }
}

TEST(SweepEnds, StrictlyBeyondTheWidth) {
  EXPECT_FALSE(SweepEnds(240.6, 3, kChartWidth));
  EXPECT_TRUE(SweepEnds(240.7, 3, kChartWidth));
  EXPECT_FALSE(SweepEnds(361, 2, kChartWidth));  // exactly 722
  EXPECT_TRUE(SweepEnds(361.001, 2, kChartWidth));
  EXPECT_FALSE(SweepEnds(721000, 0, kChartWidth));  // scale 0 read as 0.001
  EXPECT_TRUE(SweepEnds(723000, -4, kChartWidth));
}

// --- Segments -------------------------------------------------------------------

struct Pixel {
  int32_t x, y;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.x << "," << p.y << ")";
}

std::vector<Pixel> Rasterise(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int32_t h) {
  std::vector<Pixel> out;
  RasteriseSegment(x0, y0, x1, y1, w, h, [&](int32_t x, int32_t y) { out.push_back({x, y}); });
  return out;
}

// Textbook incremental Bresenham over the whole segment, end point left out,
// without clipping: the reference for the clipped closed form.
std::vector<Pixel> ClassicBresenham(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  std::vector<Pixel> out;
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int64_t x = x0, y = y0;
  if (dx >= dy) {
    int64_t d = 2 * dy - dx;
    for (int64_t i = 0; i < dx; ++i, x += sx) {
      out.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
      if (d > 0) {
        y += sy;
        d -= 2 * dx;
      }
      d += 2 * dy;
    }
  } else {
    int64_t d = 2 * dx - dy;
    for (int64_t i = 0; i < dy; ++i, y += sy) {
      out.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
      if (d > 0) {
        x += sx;
        d -= 2 * dy;
      }
      d += 2 * dx;
    }
  }
  return out;
}

TEST(RasteriseSegment, OnePixelPerMajorStepWithoutTheEndPoint) {
  struct Case {
    int32_t x0, y0, x1, y1;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {0, 5, 4, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
      {3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},  // one column: several ticks share it
      {3, 3, 3, 0, {{3, 3}, {3, 2}, {3, 1}}},
      {2, 2, 2, 2, {}},                                // length 0 paints nothing
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},  // ties go to the start's side
      {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
      {0, 9, 3, 6, {{0, 9}, {1, 8}, {2, 7}}},  // a diagonal counts x as major
      {1, 1, 8, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rasterise(c.x0, c.y0, c.x1, c.y1, 20, 20), c.pixels)
        << Pixel{c.x0, c.y0} << " to " << Pixel{c.x1, c.y1};
  }
}

TEST(RasteriseSegment, ClippingKeepsExactlyTheVisiblePixelsOfTheWholeSegment) {
  constexpr int32_t kW = 23, kH = 17;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(-60, 80);
  for (int k = 0; k < 20000; ++k) {
    const int32_t x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    std::vector<Pixel> visible;
    for (const Pixel& p : ClassicBresenham(x0, y0, x1, y1)) {
      if (p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH) visible.push_back(p);
    }
    ASSERT_EQ(Rasterise(x0, y0, x1, y1, kW, kH), visible) << Pixel{x0, y0} << " to " << Pixel{x1, y1};
  }
}

TEST(RasteriseSegment, EndsFarOutsideCostOnlyTheVisiblePart) {
  // A diverging signal: from row 100 to the bottom of the 32-bit range. The
  // minor step comes only half-way, 10^9 rows down.
  std::vector<Pixel> down;
  for (int32_t y = 100; y < kChartHeight; ++y) down.push_back({1, y});
  EXPECT_EQ(Rasterise(1, 100, 2, kIntMax, kChartWidth, kChartHeight), down);

  std::vector<Pixel> across;
  for (int32_t x = 0; x < kChartWidth; ++x) across.push_back({x, 5});
  EXPECT_EQ(Rasterise(kIntMin, 5, kIntMax, 5, kChartWidth, kChartHeight), across);

  std::vector<Pixel> diagonal;
  for (int32_t k = kChartHeight - 1; k >= 0; --k) diagonal.push_back({k, k});
  EXPECT_EQ(Rasterise(kIntMax, kIntMax, kIntMin, kIntMin, kChartWidth, kChartHeight), diagonal);

  // Steep across the whole range: one pixel on each visible row, moving right.
  const std::vector<Pixel> steep = Rasterise(0, kIntMin, kChartWidth, kIntMax, kChartWidth, kChartHeight);
  ASSERT_EQ(steep.size(), static_cast<size_t>(kChartHeight));
  for (size_t i = 0; i < steep.size(); ++i) {
    EXPECT_EQ(steep[i].y, static_cast<int32_t>(i));
    EXPECT_TRUE(steep[i].x >= 0 && steep[i].x < kChartWidth);
    if (i > 0) {
      EXPECT_GE(steep[i].x, steep[i - 1].x);
    }
  }
  EXPECT_TRUE(Rasterise(kIntMax, kIntMin, kIntMax - 5, kIntMax, kChartWidth, kChartHeight).empty());
}

}  // namespace
