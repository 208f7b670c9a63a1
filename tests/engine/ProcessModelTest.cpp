// The simulated process: discretisation against an independent exact
// solution, dead-time line, quantisation and noise.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "engine/Noise.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

using Mat3 = std::array<std::array<long double, 3>, 3>;

Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// exp(M) by scaling and squaring of a Taylor series, in long double.
Mat3 Expm(Mat3 m) {
  long double norm = 0;
  for (auto& row : m)
    for (long double v : row) norm = std::max(norm, std::fabs(v));
  int squarings = 0;
  while (norm > 0.25L) {
    norm /= 2;
    ++squarings;
  }
  for (auto& row : m)
    for (long double& v : row) v = std::ldexp(v, -squarings);
  Mat3 result{}, term{};
  for (int i = 0; i < 3; ++i) result[i][i] = term[i][i] = 1;
  for (int k = 1; k < 30; ++k) {
    term = Mul(term, m);
    for (auto& row : term)
      for (long double& v : row) v /= k;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) result[i][j] += term[i][j];
  }
  for (int i = 0; i < squarings; ++i) result = Mul(result, result);
  return result;
}

struct Coefficients {
  double e1, e2, phi, g0x, g1x, g0y, g1y;
};

// The two-state model T1 x1' = km u - x1, T2 y' = x1 - y, held input, where
// the older input acts for delta seconds and the newer for the rest of h.
Coefficients Exact(double h, double km, double T1, double T2, double delta) {
  auto block = [&](double tau) {
    Mat3 m{};
    m[0][0] = -1.0L / T1;
    m[0][2] = static_cast<long double>(km) / T1;
    m[1][0] = 1.0L / T2;
    m[1][1] = -1.0L / T2;
    for (auto& row : m)
      for (long double& v : row) v *= tau;
    return Expm(m);
  };
  const Mat3 full = block(h), newer = block(h - delta), older = block(delta);
  // Older input: through Gamma(delta), then the free motion over h - delta.
  const long double o0 = older[0][2], o1 = older[1][2];
  Coefficients c;
  c.e1 = full[0][0];
  c.phi = full[1][0];
  c.e2 = full[1][1];
  c.g0x = newer[0][2];
  c.g0y = newer[1][2];
  c.g1x = newer[0][0] * o0 + newer[0][1] * o1;
  c.g1y = newer[1][0] * o0 + newer[1][1] * o1;
  return c;
}

void ExpectCoefficients(const ControllerState& s, const Coefficients& x, double tol,
                        const std::string& what) {
  EXPECT_NEAR(s.sim_e1, x.e1, tol) << what;
  EXPECT_NEAR(s.sim_e2, x.e2, tol) << what;
  EXPECT_NEAR(s.sim_phi, x.phi, tol) << what;
  EXPECT_NEAR(s.sim_g0x, x.g0x, tol) << what;
  EXPECT_NEAR(s.sim_g1x, x.g1x, tol) << what;
  EXPECT_NEAR(s.sim_g0y, x.g0y, tol) << what;
  EXPECT_NEAR(s.sim_g1y, x.g1y, tol) << what;
}

std::unique_ptr<ControllerState> Process(double h, double km, double T1, double T2, double tau) {
  auto s = std::make_unique<ControllerState>();
  SetH(*s, h);
  ApplyProcessSettings(*s, {km, T1, T2, tau});
  return s;
}

TEST(Discretise, StartValuesAndFractionalDelay) {
  const double e05 = std::exp(-0.05), e1 = std::exp(-0.1), e025 = std::exp(-0.025);
  auto s = Process(0.1, 1, 1, 2, 0);
  ExpectCoefficients(*s, {e1, e05, e05 - e1, 1 - e1, 0, 1 + e1 - 2 * e05, 0}, 1e-15, "start values");

  s = Process(0.1, 1, 1, 2, 0.05);
  ExpectCoefficients(*s, {e1, e05, e05 - e1, 1 - e05, e05 - e1, 1 + e05 - 2 * e025, 2 * e025 - 3 * e05 + e1},
                     1e-15, "tau 0.05");
}

TEST(Discretise, DoublePole) {
  // T1 = T2 = 1: phi = e h / T, g0y = 1 - (h/T + 1) e for tau = 0.
  auto s = Process(0.1, 2, 1, 1, 0);
  const double e = std::exp(-0.1);
  EXPECT_NEAR(s->sim_phi, e * 0.1, 1e-15);
  EXPECT_NEAR(s->sim_g0y, (1 - 1.1 * e) * 2, 1e-15);
  EXPECT_NEAR(s->sim_g1y, 0, 1e-15);
  ExpectCoefficients(*s, Exact(0.1, 2, 1, 1, 0), 1e-14, "double pole");
}

TEST(Discretise, MatchesTheExactSolution) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  auto log_uniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
  const double close[] = {0, 1e-13, 1e-10, 5e-9, 1e-8, 2e-8, 1e-7, 1e-6, 1e-4, 1e-3, 0.9};
  for (int i = 0; i < 400; ++i) {
    const double h = log_uniform(0.001, 1);
    const double T1 = log_uniform(0.001, 20);
    const double T2 = i % 2 ? T1 * (1 + close[i % std::size(close)]) : log_uniform(0.001, 20);
    const double km = log_uniform(0.1, 10) * (i % 3 == 0 ? -1 : 1);
    const double tau = (i % 4) * h + unit(rng) * h * 0.999;
    auto s = Process(h, km, T1, T2, tau);
    std::string what = "h " + std::to_string(h) + " T1 " + std::to_string(T1) + " T2 " + std::to_string(T2);
    ExpectCoefficients(*s, Exact(h, km, T1, T2, s->tau_frac), 1e-7 * std::fabs(km), what);
  }
}

TEST(Discretise, CloseShortLagsAreNotTakenForADoublePole) {
  // 1 ms and 1.9 ms at h = 1 ms: clearly different lags.
  auto s = Process(0.001, 1, 0.001, 0.0019, 0);
  ExpectCoefficients(*s, Exact(0.001, 1, 0.001, 0.0019, 0), 1e-9, "short lags");
}

TEST(SimulateStep, SteadyStateIsGainTimesInput) {
  auto s = Process(0.1, 1.5, 1, 2, 0.25);
  EXPECT_NEAR(s->sim_g0x + s->sim_g1x, 1.5 * (1 - s->sim_e1), 1e-15);
  double y = 0;
  for (int i = 0; i < 2000; ++i) y = SimulateStep(*s, 2);
  EXPECT_NEAR(y, 3, 1e-9);
  EXPECT_NEAR(s->x, 3, 1e-9);
}

TEST(SimulateStep, DeadTimeUsesTheInputsOfEarlierTicks) {
  auto s = Process(0.1, 1, 1, 2, 0.25);  // tau_d 2: ud0 two ticks old, ud1 three
  ASSERT_EQ(s->tau_d, 2);
  // Make the first state show exactly ud0 + 1000 ud1.
  s->sim_e1 = 0;
  s->sim_g0x = 1;
  s->sim_g1x = 1000;
  const double inputs[] = {1, 2, 3, 4, 5, 6};
  for (int k = 0; k < 6; ++k) {
    SimulateStep(*s, inputs[k]);
    const double ud0 = k >= 2 ? inputs[k - 2] : 0;
    const double ud1 = k >= 3 ? inputs[k - 3] : 0;
    EXPECT_EQ(s->sim_x1, ud0 + 1000 * ud1) << k;
  }
}

TEST(SimulateStep, MeasurementIsThePreviousStateWithoutDelayOfInput) {
  auto s = Process(0.1, 1, 1, 2, 0);
  const double y0 = s->sim_y, x0 = s->sim_x1;
  EXPECT_EQ(SimulateStep(*s, 5), y0);
  EXPECT_EQ(s->x, x0);
  // tau 0: the input handed in this very tick drives the next state.
  EXPECT_NEAR(s->sim_x1, s->sim_g0x * 5, 1e-15);
}

TEST(SimulateStep, LongDeadTimeStaysInsideTheLine) {
  auto s = Process(0.001, 1, 1, 2, 10.5);  // longer than the line at start
  ASSERT_EQ(s->tau_d, 10500);
  for (int i = 0; i < 10500; ++i) SimulateStep(*s, 1);
  EXPECT_EQ(s->sim_x1, 0);
  SimulateStep(*s, 1);
  EXPECT_GT(s->sim_x1, 0);  // the first input arrived after the dead time
}

// A huge gain with fine quantisation overflows inside Quantise; both measured
// signals must still stay finite.
TEST(SimulateStep, QuantisedOutputsStayFinite) {
  auto s = Process(0.1, 1e303, 1, 2, 0);
  s->quant = 24;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(SimulateStep(*s, 5))) << i;
    EXPECT_TRUE(std::isfinite(s->x)) << i;
  }
}

TEST(Quantise, Examples) {
  struct Case {
    double value;
    int bits;
    double expected;
  } const cases[] = {
      {0.999, 8, 50.0 / 51},      {1.0, 8, 1.0}, {-0.01, 8, 0}, {1.234, 0, 1.234}, {2.5, 3, 2}, {-2.5, 3, -2},
      {1.2345, 12, 1011.0 / 819}, {3.3, 4, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Quantise(c.value, c.bits), c.expected) << c.value << " " << c.bits;
  EXPECT_EQ(Quantise(1.0, 24), std::trunc(16777216 * 0.2) / std::trunc(16777216 * 0.2));
}

TEST(Noise, BoundsSpreadAndDraws) {
  ControllerState s;
  SeedNoise(s, 99);
  EXPECT_EQ(Noise(s, 0), 0);

  ControllerState a, b;
  SeedNoise(a, 5);
  SeedNoise(b, 5);
  Noise(a, 0);  // zero noise still makes its 12 draws
  for (int i = 0; i < 12; ++i) NextRandom(b);
  EXPECT_EQ(a.noise_seed, b.noise_seed);

  double sum = 0, sum2 = 0;
  const int n = 100000;
  int lo = 32767, hi = 0;
  for (int i = 0; i < n; ++i) {
    const double v = Noise(s, 1);
    ASSERT_GE(v, -0.5);
    ASSERT_LE(v, 0.5);
    sum += v;
    sum2 += v * v;
    const int r = NextRandom(s);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_NEAR(sum / n, 0, 0.002);
  EXPECT_NEAR(std::sqrt(sum2 / n), 1.0 / 12, 0.003);
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 32767);
  EXPECT_LT(lo, 10);
  EXPECT_GT(hi, 32757);
}

}  // namespace
