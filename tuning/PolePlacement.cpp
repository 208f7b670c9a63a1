#include "tuning/PolePlacement.h"

#include <cmath>

namespace pidlab {
namespace {

PidProposal Refused(StepBox box) {
  PidProposal p;
  p.box = std::move(box);
  return p;
}

}  // namespace

PidProposal PolePlacement(double g, double a1, double a2, double wn, double zeta, double alfa, double f) {
  if (g == 0) return Refused(DesignRefusal("Gain is 0:", "no pole", "placement"));
  if (a2 == 0) return Refused(DesignRefusal("a2 is 0:", "no pole", "placement"));
  if (wn == 0) return Refused(DesignRefusal("wn is 0:", "no pole", "placement"));
  if (alfa == 0) return Refused(DesignRefusal("alfa is 0:", "no pole", "placement"));

  PidProposal p;
  p.K = ((2 * zeta * alfa + 1) * a2 * wn * wn - 1) / g;
  if (p.K == 0) return Refused(DesignRefusal("K is 0:", "no Ti, Td;", "change wn"));
  // The factor scales the finished quotients, as the design states them, so
  // that the last digits agree with a hand calculation in that order.
  p.Ti = f * ((g * p.K) / (a2 * alfa * wn * wn * wn));
  p.Td = f * (((2 * zeta + alfa) * a2 * wn - a1) / (g * p.K));
  if (!std::isfinite(p.K) || !std::isfinite(p.Ti) || !std::isfinite(p.Td)) {
    return Refused(DesignRefusal("No finite", "K, Ti, Td:", "check the", "design"));
  }
  p.ok = true;
  return p;
}

PidProposal DesignForSimulatedProcess(const ControllerState& s, double wn, double zeta, double alfa) {
  return PolePlacement(s.km, s.T1 + s.T2, s.T1 * s.T2, wn, zeta, alfa, 1);
}

}  // namespace pidlab
