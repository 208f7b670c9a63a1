/*
 * Computes PID settings from the model k0, L, T. TuningRule approximates the critical loop gain in
 * one of three ways, scales it by c_K, and derives K, Ti and Td. ProposeTuning runs the rule on
 * the stored model and can first work out an automatic a_load. Approximate2 fits the second-order
 * model that DesignForApproximation passes to PolePlacement. Every refusal travels as the
 * proposal's box, with ok left false.
 */
#include "tuning/TuningRule.h"

#include <cmath>

#include "engine/NumberText.h"

namespace pidlab {
namespace {

// pi/2 to ten significant digits, as the rule has always been stated.
constexpr double kHalfPi = 1.570796327;

StepBox NoModelBox() {
  return DesignRefusal("No model", "yet: do a", "steptest", "first!");
}

PidProposal Refused(StepBox box) {
  PidProposal p;
  p.box = std::move(box);
  return p;
}

// Why a model gives no tuning, if it does not.
std::optional<StepBox> ModelRefusal(double k0, double L, double T) {
  // The all-zero case is tested first, so an empty model gets "No model" rather than "k0 is 0".
  if (k0 == 0 && L == 0 && T == 0) return NoModelBox();
  if (k0 == 0) return DesignRefusal("k0 is 0:", "no", "tuning");
  if (L == 0) return DesignRefusal("L is 0:", "no", "tuning");
  if (T == 0) return DesignRefusal("T is 0:", "no", "tuning");
  return std::nullopt;
}

}  // namespace

PidProposal TuningRule(double k0, double L, double T, int32_t mode, double c_K, double sig, double a_load,
                       double a_d, double e_d) {
  if (auto why = ModelRefusal(k0, L, T)) return Refused(*why);

  // For example, L = 1 and T = 2 give x ≈ 3.142, r = 0.5 and q0 ≈ 3.297. Mode 1 then gives v ≈
  // 7.593 and q ≈ 3.926.
  const double x = kHalfPi * T / L;
  const double r = L / T;
  const double q0 = std::sqrt(1 + x * x);
  double q = q0;  // mode 0: the lag's inverse gain at w = pi / (2 L)
  if (mode == 1) {
    const double v = std::sqrt(x * x + 6 * x + 1) + x - 1;
    q = std::sqrt(1 + v * v / 4);
  } else if (mode == 2) {
    q = q0 / (1 + 0.2 * std::exp(-2 * r) - 0.2 * std::exp(-0.2 * r) - 0.1 * r * std::exp(-r));
  }

  const double Kq = q * c_K;  // loop gain k0 * K
  // A zero loop gain is refused here because Ti divides by Kq.
  if (Kq == 0) return Refused(DesignRefusal("Loop gain", "is 0:", "check c_K"));
  PidProposal p;
  p.K = Kq / k0;
  // With q = 3.297, c_K = 0.4, sig = 0.5, a_load = 0, L = 1 and T = 2: Kq ≈ 1.319 and Ti = 3 / (1
  // + 0.5 * 0.758) ≈ 2.18.
  p.Ti = (L + T) / (1 + sig * (1 / Kq + a_load * Kq));
  p.Td = 2.5 * c_K * a_d * (1 - std::exp(-e_d * r)) * p.Ti;
  if (!std::isfinite(p.K) || !std::isfinite(p.Ti) || !std::isfinite(p.Td)) {
    return Refused(DesignRefusal("No finite", "K, Ti, Td:", "check the", "factors"));
  }
  p.ok = true;
  return p;
}

TuningResult ProposeTuning(ControllerState& s, const TuningFactors& f) {
  TuningResult r;
  if (std::isfinite(f.c_K)) s.c_K = f.c_K;
  double a_load = f.a_load;
  if (f.auto_a_load) {
    // The model is checked first, so L / T below never divides by a zero T.
    if (auto why = ModelRefusal(s.k0, s.L, s.T)) {
      r.pid = Refused(*why);
      return r;
    }
    // For example, L = 1, T = 2 and f_aggr = 1 give a_load = 1 / 1.5 ≈ 0.667.
    a_load = s.f_aggr / (s.L / s.T + s.f_aggr);
    if (!std::isfinite(a_load)) {
      r.pid = Refused(DesignRefusal("auto a_l", "undefined:", "check", "f_aggr"));
      return r;
    }
    // The value is set before the rule runs, so it is shown even when the rule then refuses.
    r.a_load_shown = a_load;
  }
  r.pid = TuningRule(s.k0, s.L, s.T, s.Kc_appr_mode, f.c_K, f.sig, a_load, s.a_d, s.e_d);
  return r;
}

bool StepTestFinished(const ControllerState& s) {
  return s.st_n >= 1 && !s.st_running;
}

void NextKcApprMode(ControllerState& s) {
  const int32_t m = s.Kc_appr_mode;
  // Wraps to 0 after the last mode, and also from any value out of range.
  s.Kc_appr_mode = m >= 0 && m < ControllerState::Kc_appr_count - 1 ? m + 1 : 0;
}

SecondOrderModel Approximate2(double k0, double L, double T, char decimal_sep) {
  SecondOrderModel m;
  // Only the all-zero model is refused; a zero k0, L or T on its own is still approximated. For
  // example, L = 1 and T = 2 give Tp = 3 and a2 = (9 - 4) / 2 = 2.5.
  if (k0 == 0 && L == 0 && T == 0) {
    m.box = NoModelBox();
    return m;
  }
  m.k0 = k0;
  m.Tp = L + T;
  m.a2 = (m.Tp * m.Tp - T * T) * 0.5;
  if (!std::isfinite(m.Tp) || !std::isfinite(m.a2)) {
    m.box = DesignRefusal("Model out", "of range:", "no", "Approx2");
    return m;
  }
  m.ok = true;
  // Only the lines are set; paint stays Keep, so the box's colours are unchanged.
  m.box.lines = {"k0=" + FormatGeneral(k0, 3, decimal_sep), "Tp=" + FormatGeneral(m.Tp, 4, decimal_sep),
                 "a2=" + FormatGeneral(m.a2, 4, decimal_sep), "    "};
  return m;
}

PidProposal DesignForApproximation(const SecondOrderModel& m, double wn, double zeta, double alfa,
                                   double b_l) {
  if (!m.ok) return Refused(m.box);
  return PolePlacement(m.k0, m.Tp, m.a2, wn, zeta, alfa, b_l);
}

}  // namespace pidlab
