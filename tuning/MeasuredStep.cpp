#include "tuning/MeasuredStep.h"

#include <algorithm>
#include <cmath>

namespace pidlab {

namespace {

// The fields show a proposal with a few significant digits; applied from
// them, the controller's settings differ from the rule's by that rounding.
constexpr double kInForceTolerance = 1e-3;

double Mismatch(double a, double b) {
  const double scale = std::max(std::abs(a), std::abs(b));
  return scale == 0 ? 0 : std::abs(a - b) / scale;
}

// A record is never longer than the prediction's phase; this bounds it also
// for a phase longer than any prediction gives.
constexpr size_t kMaxSamples = 200000;

}  // namespace

std::optional<size_t> RuleInForce(const std::vector<RuleProposal>& rules, double K, double Ti, double Td) {
  std::optional<size_t> best;
  double best_mismatch = kInForceTolerance;
  for (size_t i = 0; i < rules.size(); ++i) {
    const RuleProposal& r = rules[i];
    const double m = std::max({Mismatch(r.K, K), Mismatch(r.Ti, Ti), Mismatch(r.Td, Td)});
    if (m <= best_mismatch) {
      best = i;
      best_mismatch = m;
    }
  }
  return best;
}

void MeasuredStep::Forget() {
  if (!t_.empty()) changed_ = true;
  t_.clear();
  ref_.clear();
  y_.clear();
  u_.clear();
  complete_ = false;
}

void MeasuredStep::SetRule(const std::string& rule, double phase) {
  if (rule == rule_ && phase == phase_) return;
  rule_ = rule;
  phase_ = phase;
  Forget();
}

void MeasuredStep::Add(const TickSample& s) {
  if (!std::isfinite(s.t) || !std::isfinite(s.ref) || !std::isfinite(s.y) || !std::isfinite(s.u)) return;
  const std::optional<TickSample> before = last_;
  last_ = s;
  if (before && s.t < before->t) {
    Forget();  // "t=0" or a load: the times no longer run on
    return;
  }
  if (before && s.ref != before->ref) {
    Forget();
    if (rule_.empty()) return;
    t_ = {before->t};
    ref_ = {before->ref};
    y_ = {before->y};
    u_ = {before->u};
  } else if (t_.empty() || complete_ || t_.size() >= kMaxSamples) {
    return;
  }
  t_.push_back(s.t);
  ref_.push_back(s.ref);
  y_.push_back(s.y);
  u_.push_back(s.u);
  complete_ = t_.back() - t_[1] >= phase_ - 1e-9 * std::max(1.0, phase_);
  changed_ = true;
}

std::optional<MeasuredComparison> MeasuredStep::Comparison() {
  changed_ = false;
  if (t_.size() < 2) return std::nullopt;
  MeasuredComparison c;
  c.rule = rule_;
  c.t_step = t_[1];
  c.ref_before = ref_[0];
  c.ref_after = ref_[1];
  c.phase = phase_;
  c.complete = complete_;
  const double step = c.ref_after - c.ref_before;
  c.t.reserve(t_.size());
  c.y.reserve(t_.size());
  c.u.reserve(t_.size());
  for (size_t i = 0; i < t_.size(); ++i) {
    c.t.push_back(t_[i] - c.t_step);
    c.y.push_back((y_[i] - y_[0]) / step);
    c.u.push_back((u_[i] - u_[0]) / step);
  }
  c.metrics = WindowMetrics(ResponseRecord{t_, y_, u_, ref_}, 1, t_.size(), c.ref_after);
  c.iae_per_unit = c.metrics.refusal.empty() ? c.metrics.iae / std::abs(step) : 0;
  return c;
}

}  // namespace pidlab
