#include "tuning/RuleTable.h"

#include <algorithm>
#include <cmath>

namespace pidlab {

RuleSet ClassicRules(double k0, double L, double T) {
  RuleSet set;
  const bool all_zero = k0 == 0 && L == 0 && T == 0;
  if (all_zero) {
    set.box = DesignRefusal("No model", "yet: do a", "steptest", "first!");
    return set;
  }
  // The rules are stated for a positive dead time and lag. A process that
  // falls as its input rises (k0 < 0) takes the same settings with K of the
  // sign of k0: every rule's K goes with 1/k0.
  for (auto [name, v] : {std::pair{"k0", k0}, {"L", L}, {"T", T}}) {
    const std::string n = name;
    const bool negative_allowed = n == "k0";
    if (!std::isfinite(v)) {
      set.box = DesignRefusal(n + " not", "finite:", "no rules");
    } else if (v == 0) {
      set.box = DesignRefusal(n + " is 0:", "no", "rules");
    } else if (v < 0 && !negative_allowed) {
      set.box = DesignRefusal(n + " < 0:", "no", "rules");
    }
    if (!std::isfinite(v) || v == 0 || (v < 0 && !negative_allowed)) return set;
  }

  const double a = T / (k0 * L);  // the loop gain scale of the step-response rules
  const double r = L / T;
  set.rules = {
      // Ziegler-Nichols, step-response (reaction-curve) form.
      {"Ziegler-Nichols", 1.2 * a, 2 * L, 0.5 * L},
      // Chien-Hrones-Reswick, 0 % overshoot.
      {"CHR set-point", 0.6 * a, T, 0.5 * L},
      {"CHR load", 0.95 * a, 2.4 * L, 0.42 * L},
      {"Cohen-Coon", a * (4.0 / 3 + r / 4), L * (32 + 6 * r) / (13 + 8 * r), 4 * L / (11 + 2 * r)},
      // Astrom-Hagglund's AMIGO for the PID controller.
      {"AMIGO", (0.2 + 0.45 / r) / k0, L * (0.4 * L + 0.8 * T) / (L + 0.1 * T), 0.5 * L * T / (0.3 * L + T)},
      // Skogestad's SIMC with the closed-loop time constant tau_c = L.
      {"SIMC PI", a / 2, std::min(T, 8 * L), 0},
      // Lambda (IMC) tuning with the closed-loop time constant lambda = T.
      {"lambda PI", T / (k0 * (T + L)), T, 0},
  };
  for (const RuleProposal& p : set.rules) {
    if (!std::isfinite(p.K) || !std::isfinite(p.Ti) || !std::isfinite(p.Td)) {
      set.rules.clear();
      set.box = DesignRefusal("Model out", "of range:", "no", "rules");
      return set;
    }
  }
  set.ok = true;
  return set;
}

bool AssumesSelfRegulating(const std::string& rule) {
  return rule == "CHR set-point" || rule == "Cohen-Coon" || rule == "AMIGO" || rule == "lambda PI";
}

}  // namespace pidlab
