/*
 * Maps process and valve kinds to and from the exact words of the parameter file, and applies the
 * valve curve that turns a control signal into the process input.
 */
#include "engine/ProcessKind.h"

#include <algorithm>
#include <cmath>

#include "engine/Numeric.h"

namespace pidlab {

const char* ProcessKindName(ProcessKind kind) {
  switch (kind) {
    case ProcessKind::Integrating:
      return "integrating";
    case ProcessKind::InverseResponse:
      return "inverse-response";
    case ProcessKind::Lags:
      // Lags leaves the switch, so it and any value outside the enum both give "lags".
      break;
  }
  return "lags";
}

const char* ValveKindName(ValveKind valve) {
  switch (valve) {
    case ValveKind::QuickOpening:
      return "quick-opening";
    case ValveKind::EqualPercentage:
      return "equal-percentage";
    case ValveKind::Linear:
      break;
  }
  return "linear";
}

// Compares the word exactly with each kind's name, so any difference in case or spacing gives no
// kind.
std::optional<ProcessKind> ParseProcessKind(std::string_view word) {
  for (const ProcessKind k : kProcessKinds)
    if (word == ProcessKindName(k)) return k;
  return std::nullopt;
}

std::optional<ValveKind> ParseValveKind(std::string_view word) {
  for (const ValveKind v : kValveKinds)
    if (word == ValveKindName(v)) return v;
  return std::nullopt;
}

const char* ProcessKindWords() {
  return "lags, integrating, inverse-response";
}

const char* ValveKindWords() {
  return "linear, quick-opening, equal-percentage";
}

double ValveOutput(ValveKind valve, double R, double u) {
  if (valve == ValveKind::Linear) return u;
  // u = 2.5 V gives v = 0.5: quick-opening gives 5 sqrt(0.5) ≈ 3.54 V; equal-percentage with R =
  // 50 gives 5 (sqrt(50) - 1)/49 ≈ 0.62 V.
  const double v = std::clamp(u / 5, 0.0, 1.0);
  if (valve == ValveKind::QuickOpening) return 5 * std::sqrt(v);
  // expm1 keeps the curve exact near shut and for R close to 1.
  const double lnR = std::log(R);
  // With R = 1 both expm1 terms are 0, the quotient is NaN, and Finite returns 0.
  return Finite(5 * std::expm1(v * lnR) / std::expm1(lnR), 0);
}

}  // namespace pidlab
