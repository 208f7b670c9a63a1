#pragma once
// The live loop's response to a reference step, recorded tick by tick while a
// proposed rule is in force, to lay over that rule's predicted response: the
// last step of a lab's identify, choose, apply, compare.
//
// The prediction is for a unit step from rest; the measured response is
// given the same way: time from the step, y and u as deviations from the
// sample before the step, divided by the size of the step.

#include <optional>
#include <string>
#include <vector>

#include "engine/TickHooks.h"
#include "tuning/ResponseMetrics.h"
#include "tuning/RuleTable.h"

namespace pidlab {

// The row whose K, Ti and Td the controller holds, within the rounding of the
// fields that carried them (a relative 1e-3); the nearest such row, or none.
std::optional<size_t> RuleInForce(const std::vector<RuleProposal>& rules, double K, double Ti, double Td);

struct MeasuredComparison {
  std::string rule;       // the rule in force during the step
  double t_step = 0;      // time of the step's first sample, s
  double ref_before = 0;  // the reference before and after the step, V
  double ref_after = 0;
  double phase = 0;       // how long the record runs after the step, s
  bool complete = false;  // the record reached `phase`
  // Per unit step, from the sample before the step (t = 0 at the step).
  std::vector<double> t, y, u;
  // Figures of the record so far against the new reference; IAE per unit step.
  StepMetrics metrics;
  double iae_per_unit = 0;
};

class MeasuredStep {
 public:
  // The rule now in force (empty: none of the table's) and the length of the
  // prediction's phase, s. A different rule ends the comparison shown.
  void SetRule(const std::string& rule, double phase);
  // One tick's signals, oldest first. A step of the reference while a rule
  // is in force starts a new record; a jump back in time (t = 0) ends it.
  void Add(const TickSample& s);
  // The loop's last tick before the first Add, when watching starts between
  // ticks: a step made right after is seen as one.
  void StartFrom(const TickSample& s) {
    if (!last_) last_ = s;
  }

  // True when the comparison changed since the last call of Comparison().
  bool Changed() const { return changed_; }
  // The record reached the prediction's length.
  bool Complete() const { return complete_; }
  // The comparison (none before a step under the rule in force), worked out
  // when asked: the record grows every tick, the dialog looks a few times a
  // second.
  std::optional<MeasuredComparison> Comparison();

 private:
  void Forget();

  std::string rule_;
  double phase_ = 0;
  std::optional<TickSample> last_;
  // The record: the sample before the step, then the samples from the step
  // on, until `phase_` after it.
  std::vector<double> t_, ref_, y_, u_;
  bool complete_ = false;
  bool changed_ = false;
};

}  // namespace pidlab
