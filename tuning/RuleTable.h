#pragma once
// The classic tuning rules for the identified model k0 e^(-L s) / (1 + T s),
// to set beside the window's own rule. Each is the textbook formula in the
// PID form the controller uses, u = K (e + (1/Ti) int e dt + Td de/dt).

#include <string>
#include <vector>

#include "tuning/StepTestBox.h"

namespace pidlab {

struct RuleProposal {
  std::string name;
  double K = 0, Ti = 0, Td = 0;  // Td = 0 for the PI rules
};

struct RuleSet {
  bool ok = false;
  StepBox box;  // the refusal when !ok
  std::vector<RuleProposal> rules;
};

// The name of the window's own rule (the c_K rule) beside the classic ones.
inline constexpr const char* kWindowRuleName = "window rule";

// In this order: Ziegler-Nichols step response, Chien-Hrones-Reswick 0 %
// overshoot for set-point and for load, Cohen-Coon, AMIGO, SIMC PI with
// tau_c = L, lambda PI with lambda = T. Refused with a box, like the window's
// rule, when k0, L or T is zero, negative or not a finite number, or when a
// result is not finite.
RuleSet ClassicRules(double k0, double L, double T);

// Whether the rule's settings rest on the lag T of a self-regulating process
// (CHR set-point, Cohen-Coon, AMIGO, lambda PI): for an integrating process,
// whose T is only the approximation's 20 L, they mean nothing. Ziegler-Nichols,
// CHR load and SIMC PI read only the slope k0/T and L, and hold for it.
bool AssumesSelfRegulating(const std::string& rule);

}  // namespace pidlab
