#pragma once
// Robustness of a proposal: the maximum sensitivity Ms and the gain and phase
// margins of the loop L = C F P that the engine runs with the identified
// model (tuning/ModelLoop.h), taken on the unit circle z = e^(j w h):
//
// - C, the PID law from the filtered measurement to u as the tick computes
//   it: K (1 + (h/Ti) z/(z - 1) + (Td/h)(1 - a_d)(z - 1)/(z - a_d)), the
//   integral summing the present error, the derivative a backward difference
//   of the measurement through its filter a_d = e^(-h/(Td/N + guard));
// - F, the measurement filter with its guard time constant, (1 - a_y) z/(z - a_y);
// - P, the process as the simulator steps it: the zero-order hold of the lags
//   T and T2 (at its lower bound), the dead time as the delay line realises
//   it (whole samples and the fraction between two inputs), and the tick's
//   own delays: the measurement is the state before the step, and the output
//   enters the line in the next tick.
//
// The reference and its filter lie outside the loop and do not count.

#include <complex>
#include <optional>
#include <string>

#include "engine/ControllerState.h"
#include "tuning/ModelLoop.h"

namespace pidlab {

inline constexpr const char* kUnstableLoop = "closed loop unstable";

struct Robustness {
  std::string refusal;  // non-empty: no figures and why (e.g. "closed loop unstable")
  double Ms = 0;        // max over frequency of 1/|1 + L(e^{jwh})|
  // The factor by which K may grow before the loop turns unstable (not dB):
  // 1/|L| where L crosses the negative real axis between -1 and 0.
  // None: infinite, the phase never crosses -180 deg there.
  std::optional<double> gain_margin;
  // The phase lag that may be added where |L| = 1 before L reaches -1,
  // degrees, the least over the crossings. None: |L| never crosses 1.
  std::optional<double> phase_margin_deg;
  double w_ms = 0;  // frequency of Ms, rad/s
};

// The figures of the loop of SetUpModelLoop, refused when it cannot be set up
// or its closed loop is unstable. Never a non-finite figure.
Robustness LoopRobustness(double k0, double L, double T, double K, double Ti, double Td,
                          const PredictionSetup& setup);
// The same for a state that SetUpLoop set up.
Robustness LoopRobustness(const ControllerState& s);

// The loop's coefficients, read from an engine state.
struct DiscreteLoop {
  double h = 0.1;
  double K = 0, Ti = 1, Td = 0;
  double a_d = 0, a_y = 0;  // derivative and measurement filter factors
  // The simulator's coefficients and the whole samples of its dead time.
  double e1 = 0, e2 = 0, phi = 0, g0x = 0, g1x = 0, g0y = 0, g1y = 0;
  int delay = 0;
};
DiscreteLoop DiscreteLoopOf(const ControllerState& s);

// L(e^{j theta}), theta = w h in (0, pi].
std::complex<double> LoopGain(const DiscreteLoop& loop, double theta);

// The process as a controller on the filtered measurement sees it, P F with
// the tick's delays: what a proportional controller of gain 1 multiplies.
std::complex<double> ProcessGain(const DiscreteLoop& loop, double theta);

// The ultimate point of the sampled loop: the lowest frequency where the
// phase of ProcessGain reaches -180 deg, Ku = 1/|ProcessGain| there and
// Pu = 2 pi/w. None when the phase never gets there below the Nyquist
// frequency.
struct SampledUltimate {
  double Ku = 0, Pu = 0;
};
std::optional<SampledUltimate> UltimateOfLoop(const DiscreteLoop& loop);

}  // namespace pidlab
