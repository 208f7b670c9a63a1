// The dead-time line as a ring, against a line that shifts every entry one
// place every tick: through any change of tau and h while the loop runs,
// every tick must read the very same two delayed inputs. Against the line
// before it, which shifted only the entries the dead time reached, as long as
// the dead time never grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/EngineStartup.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

// The line before the ring, kept as the oracle: each tick shifted entries
// 0..d one place and wrote the input at 0; the entries beyond d + 1 stayed
// put, and a dead time that grew later read them again.
class ShiftingLine {
 public:
  // What SplitDeadTime did to the line.
  void Grow(int32_t tau_d) {
    const size_t needed = static_cast<size_t>(tau_d) + 2;
    if (line_.size() < needed) line_.resize(needed, 0.0);
  }
  void Clear() { std::fill(line_.begin(), line_.end(), 0.0); }

  struct Delayed {
    double ud0, ud1;
  };
  Delayed Tick(int32_t tau_d, double u) {
    const size_t d = std::min(static_cast<size_t>(std::max(tau_d, 0)), line_.size() - 2);
    std::copy_backward(line_.begin(), line_.begin() + d + 1, line_.begin() + d + 2);
    line_[0] = u;
    return {line_[d], line_[d + 1]};
  }
  size_t Size() const { return line_.size(); }

 private:
  std::vector<double> line_ = std::vector<double>(kDeadTimeLineStart, 0.0);
};

// The line as the process sees it: every entry ages every tick, and entries
// added for a longer dead time take the oldest input the line holds.
class AgingLine {
 public:
  void Grow(int32_t tau_d) {
    const size_t needed = static_cast<size_t>(tau_d) + 2;
    while (line_.size() < needed) line_.push_back(line_.back());
  }
  void Clear() { std::fill(line_.begin(), line_.end(), 0.0); }
  ShiftingLine::Delayed Tick(int32_t tau_d, double u) {
    line_.pop_back();
    line_.push_front(u);
    const size_t d = std::min(static_cast<size_t>(std::max(tau_d, 0)), line_.size() - 2);
    return {line_[d], line_[d + 1]};
  }
  size_t Size() const { return line_.size(); }

 private:
  std::deque<double> line_ = std::deque<double>(kDeadTimeLineStart, 0.0);
};

// Coefficients under which the next states are the two delayed inputs that
// the tick read, exactly: sim_x1 = ud0, sim_y = ud1.
void ShowDelayedInputs(ControllerState& s) {
  s.sim_e1 = s.sim_e2 = s.sim_phi = 0;
  s.sim_g0x = 1;
  s.sim_g1x = 0;
  s.sim_g0y = 0;
  s.sim_g1y = 1;
}

struct Case {
  const char* what;
  uint32_t seed;
  int changes;
  int max_gap;                // ticks between two changes, 0 to this
  int max_samples;            // dead times drawn up to this many samples
  int must_reach;             // the longest dead time ticked must be at least this
  bool only_shorter = false;  // start at max_samples and draw no change that lengthens the dead time
};

// Ticks with random inputs between random changes of the dead time, and
// compares each tick's delayed inputs with the oracle's; stops at the first
// that differs.
template <class Oracle>
void RunAgainst(const Case& c) {
  const double h_choices[] = {0.0004, 0.001, 0.002, 0.005, 0.01, 0.037, 0.1, 0.25};
  std::mt19937 rng(c.seed);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n)(rng); };
  std::uniform_real_distribution<double> unit(0, 1);
  // A dead time of up to max_samples at h, whole samples or with a fraction.
  auto draw_tau = [&](double h) { return (below(c.max_samples) + (below(1) ? unit(rng) : 0)) * RuleH(h); };

  auto s = std::make_unique<ControllerState>();
  Oracle oracle;
  if (c.only_shorter) {
    SetTau(*s, c.max_samples * RuleH(s->h));
    oracle.Grow(s->tau_d);
  }
  std::string last = "start";
  int64_t tick = 0;
  int32_t longest = 0;
  for (int change = 0; change < c.changes; ++change) {
    for (int k = below(c.max_gap); k > 0; --k, ++tick) {
      const double u = 10 * unit(rng) - 5;
      ShowDelayedInputs(*s);
      SimulateStep(*s, u);
      const ShiftingLine::Delayed want = oracle.Tick(s->tau_d, u);
      longest = std::max(longest, s->tau_d);
      if (s->sim_x1 != want.ud0 || s->sim_y != want.ud1) {
        ADD_FAILURE() << c.what << ", tick " << tick << " after " << last << ": read " << s->sim_x1 << ", "
                      << s->sim_y << " instead of " << want.ud0 << ", " << want.ud1;
        return;
      }
    }
    const double h = h_choices[below(std::size(h_choices) - 1)];
    const int32_t tau_d_before = s->tau_d;
    const double h_before = s->h, tau_before = s->tau;
    bool split = true;  // through SplitDeadTime, which grows the line
    const int what = below(4);
    if (c.only_shorter && what == 4) continue;
    switch (what) {
      case 0:
        SetTau(*s, draw_tau(s->h));
        last = "tau " + std::to_string(s->tau);
        break;
      case 1:
        // Only to an h that keeps the dead time within the case's reach.
        split = RuleNonNegative(s->tau) / RuleH(h) <= c.max_samples;
        if (split) SetH(*s, h);
        last = "h " + std::to_string(s->h);
        break;
      case 2:
        // Both at once and split once, as a parameter file loads them.
        s->h = h;
        s->tau = draw_tau(h);
        SplitDeadTime(*s);
        Discretise(*s);
        last = "loaded h " + std::to_string(s->h) + " tau " + std::to_string(s->tau);
        break;
      case 3:
        ClearDeadTimeLine(*s);
        oracle.Clear();
        split = false;
        last = "clear";
        break;
      case 4:
        // Not through the rules, so the line is not grown for it.
        s->tau_d = below(static_cast<int>(oracle.Size()) + 5);
        split = false;
        last = "tau_d written";
        break;
    }
    if (c.only_shorter && s->tau_d > tau_d_before) {
      // Undone: the change would lengthen the dead time.
      s->h = h_before;
      s->tau = tau_before;
      SplitDeadTime(*s);
      Discretise(*s);
      ASSERT_EQ(s->tau_d, tau_d_before);
      continue;
    }
    if (split) oracle.Grow(s->tau_d);
    last += " (tau_d " + std::to_string(s->tau_d) + ")";
  }
  EXPECT_GE(longest, c.must_reach) << c.what << ": the draws fell short of the case";
}

TEST(DeadTimeLine, ReadsWhatTheInputWasThroughChangesOfTauAndH) {
  const Case cases[] = {
      {"a few samples, changed every few ticks", 1, 600, 4, 6, 6},
      {"up to 300 samples, the ring wrapped many times between changes", 2, 80, 1500, 300, 250},
      {"past the start length of the line and cut back", 3, 12, 3000, 14000, kDeadTimeLineStart},
      {"at and beyond the longest line", 4, 8, 40, 3 * kMaxDeadTimeSamples, kMaxDeadTimeSamples},
  };
  for (const Case& c : cases) RunAgainst<AgingLine>(c);
}

// Only the lengthening of the dead time reads differently from the line
// before the ring: a change that shortens it or keeps it reads the same.
TEST(DeadTimeLine, ReadsWhatTheLineBeforeReadWhileTheDeadTimeNeverGrows) {
  Case c{"from a long dead time, shortened step by step", 5, 400, 300, 9000, 0, true};
  RunAgainst<ShiftingLine>(c);
}

}  // namespace
