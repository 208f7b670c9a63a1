// The classic tuning rules against hand-computed settings for two models,
// and the predicted responses of proposals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/Board.h"
#include "engine/SampleTick.h"
#include "tuning/ModelLoop.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"

using namespace pidlab;

namespace {

struct Expected {
  const char* name;
  double K, Ti, Td;
};

TEST(RuleTable, EveryRuleForTwoModels) {
  struct Model {
    double k0, L, T;
    std::vector<Expected> rules;
  };
  const Model models[] = {
      {1,
       1,
       1,
       {{"Ziegler-Nichols", 1.2, 2, 0.5},
        {"CHR set-point", 0.6, 1, 0.5},
        {"CHR load", 0.95, 2.4, 0.42},
        {"Cohen-Coon", 1.583333333, 1.809523810, 0.307692308},
        {"AMIGO", 0.65, 1.090909091, 0.384615385},
        {"SIMC PI", 0.5, 1, 0},
        {"lambda PI", 0.5, 1, 0}}},
      {2,
       0.5,
       4,
       {{"Ziegler-Nichols", 4.8, 1, 0.25},
        {"CHR set-point", 2.4, 4, 0.25},
        {"CHR load", 3.8, 1.2, 0.21},
        {"Cohen-Coon", 5.458333333, 1.169642857, 0.177777778},
        {"AMIGO", 1.9, 1.888888889, 0.240963855},
        {"SIMC PI", 2, 4, 0},
        {"lambda PI", 0.444444444, 4, 0}}},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.T);
    const RuleSet set = ClassicRules(m.k0, m.L, m.T);
    ASSERT_TRUE(set.ok);
    ASSERT_EQ(set.rules.size(), m.rules.size());
    for (size_t i = 0; i < m.rules.size(); ++i) {
      SCOPED_TRACE(m.rules[i].name);
      EXPECT_EQ(set.rules[i].name, m.rules[i].name);
      EXPECT_NEAR(set.rules[i].K, m.rules[i].K, 1e-8);
      EXPECT_NEAR(set.rules[i].Ti, m.rules[i].Ti, 1e-8);
      EXPECT_NEAR(set.rules[i].Td, m.rules[i].Td, 1e-8);
    }
  }
}

TEST(RuleTable, ModelsWithoutRulesAreRefusedWithABox) {
  struct Case {
    double k0, L, T;
    std::string joined;
  };
  const Case cases[] = {
      {0, 0, 0, "No model yet: do a steptest first!"},
      {0, 1, 1, "k0 is 0: no rules"},
      {1, -1, 1, "L < 0: no rules"},
      {1, 1, 0, "T is 0: no rules"},
      {1, 1, -2, "T < 0: no rules"},
      {1, NAN, 1, "L not finite: no rules"},
      {1e-320, 1e-300, 1e300, "Model out of range: no rules"},
  };
  for (const Case& c : cases) {
    const RuleSet set = ClassicRules(c.k0, c.L, c.T);
    EXPECT_FALSE(set.ok);
    EXPECT_TRUE(set.rules.empty());
    EXPECT_EQ(set.box.Joined(), c.joined);
    EXPECT_EQ(set.box.paint, BoxPaint::Set);
  }
}

// A reverse-acting process (k0 < 0) gets the settings of its mirror image with
// K negative, and the loop predicted with both signs turned is the same loop.
TEST(RuleTable, ReverseActingProcessGetsNegativeGains) {
  const RuleSet forward = ClassicRules(2, 1, 3), reverse = ClassicRules(-2, 1, 3);
  ASSERT_TRUE(forward.ok && reverse.ok);
  ASSERT_EQ(forward.rules.size(), reverse.rules.size());
  for (size_t i = 0; i < forward.rules.size(); ++i) {
    SCOPED_TRACE(forward.rules[i].name);
    EXPECT_DOUBLE_EQ(reverse.rules[i].K, -forward.rules[i].K);
    EXPECT_DOUBLE_EQ(reverse.rules[i].Ti, forward.rules[i].Ti);
    EXPECT_DOUBLE_EQ(reverse.rules[i].Td, forward.rules[i].Td);
  }
  const RuleProposal& r = forward.rules.front();
  const PredictionSetup setup{.h = 0.05, .N = 10};
  const Prediction f = PredictResponse(2, 1, 3, r.K, r.Ti, r.Td, setup);
  const Prediction b = PredictResponse(-2, 1, 3, -r.K, r.Ti, r.Td, setup);
  ASSERT_EQ(f.refusal, "");
  ASSERT_EQ(b.refusal, "");
  EXPECT_EQ(f.unstable, b.unstable);
  EXPECT_NEAR(f.reference.overshoot, b.reference.overshoot, 1e-6);
  EXPECT_NEAR(f.load_iae, b.load_iae, 1e-6);
  EXPECT_NEAR(f.robustness.Ms, b.robustness.Ms, 1e-6);
}

// PI with Ti = T on k0 / (1 + T s) without dead time cancels the lag: the
// loop is first order with the time constant T / (K k0), whose unit step has
// IAE T / (K k0); a unit load step leaves the integral K/Ti int e = -1, so
// the (one-signed) load error has IAE Ti / K.
TEST(PredictedResponse, PiThatCancelsTheLagGivesTheFirstOrderLoop) {
  const double k0 = 2, T = 4, K = 1;
  const Prediction p = PredictResponse(k0, 0, T, K, T, 0, {.h = 0.001, .N = 10});
  ASSERT_EQ(p.refusal, "");
  ASSERT_FALSE(p.unstable);
  ASSERT_EQ(p.reference.refusal, "");
  const double tau = T / (K * k0);
  EXPECT_NEAR(p.reference.iae, tau, 0.01 * tau);
  EXPECT_NEAR(*p.reference.rise_time, tau * std::log(9.0), 0.01 * tau);
  EXPECT_NEAR(p.reference.overshoot, 0, 0.1);
  EXPECT_NEAR(p.load_iae, T / K, 0.01 * T / K);
  EXPECT_NEAR(p.phase, 12 * T, 0.01);

  // The traces of the 48000 ticks of each phase: thinned, and the responses
  // of the first-order loop, y = 1 - e^(-t/tau) and u = (1 + (K k0 - 1)
  // e^(-t/tau)) / k0 after the reference step, y = k0 (e^(-t/T) -
  // e^(-t/tau)) / (K k0 - 1) after the load step.
  for (const ResponseTrace* trace : {&p.reference_trace, &p.load_trace}) {
    ASSERT_LE(trace->t.size(), kTraceMaxSamples);
    ASSERT_GT(trace->t.size(), kTraceMaxSamples / 2);
    ASSERT_EQ(trace->y.size(), trace->t.size());
    ASSERT_EQ(trace->u.size(), trace->t.size());
    EXPECT_EQ(trace->t[0], 0);  // at rest, just before the step
    EXPECT_EQ(trace->y[0], 0);
    EXPECT_EQ(trace->u[0], 0);
    EXPECT_EQ(trace->t[1], 0);  // the step's tick
    EXPECT_NEAR(trace->t.back(), p.phase - 0.001, 1e-9);
    EXPECT_TRUE(std::is_sorted(trace->t.begin(), trace->t.end()));
  }
  const ResponseTrace& r = p.reference_trace;
  // The kick, P and the first h of I, on the reference through the engine's
  // 1 ms guard filter, which h = 1 ms leaves at 1 - e^-1 in the step's tick.
  EXPECT_NEAR(r.u[1], K * (1 + 0.001 / T) * (1 - std::exp(-1.0)), 1e-9);
  for (size_t i = 2; i < r.t.size(); i += 97) {
    SCOPED_TRACE(r.t[i]);
    const double decay = std::exp(-r.t[i] / tau);
    EXPECT_NEAR(r.y[i], 1 - decay, 0.003);
    EXPECT_NEAR(r.u[i], (1 + (K * k0 - 1) * decay) / k0, 0.003);
  }
  const ResponseTrace& l = p.load_trace;
  EXPECT_NEAR(l.u[1], 1, 1e-9);  // the load itself, before the controller reacts
  for (size_t i = 1; i < l.t.size(); i += 97) {
    SCOPED_TRACE(l.t[i]);
    EXPECT_NEAR(l.y[i], k0 * (std::exp(-l.t[i] / T) - std::exp(-l.t[i] / tau)) / (K * k0 - 1), 0.003);
  }
}

TEST(PredictedResponse, TheRulesOnAStableModelAndADivergingProposal) {
  const double k0 = 1, L = 1, T = 1;
  const RuleSet set = ClassicRules(k0, L, T);
  std::vector<RuleProposal> rules = set.rules;
  rules.push_back({"too much", 10, 1, 0});  // ten times the critical gain region
  const std::vector<RuleRow> rows = PredictRules(k0, L, T, rules, {.h = 0.01, .N = 10});
  ASSERT_EQ(rows.size(), rules.size());
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].rule.name);
    EXPECT_FALSE(rows[i].prediction.unstable);
    EXPECT_TRUE(rows[i].prediction.reference.settling_time);
    // Integral action: the reference is reached, the load removed.
    EXPECT_GT(rows[i].prediction.load_iae, 0);
  }
  // CHR for the set-point has half the gain of Ziegler-Nichols and overshoots
  // less, on the lag-dominant processes the rules were made for.
  const std::vector<RuleRow> lag =
      PredictRules(1, 0.2, 1, ClassicRules(1, 0.2, 1).rules, {.h = 0.01, .N = 10});
  EXPECT_LT(lag[1].prediction.reference.overshoot, lag[0].prediction.reference.overshoot);
  const Prediction& diverging = rows.back().prediction;
  EXPECT_TRUE(diverging.unstable);
  // Its traces end where it was found diverging, with finite numbers.
  for (const ResponseTrace* trace : {&diverging.reference_trace, &diverging.load_trace}) {
    ASSERT_GT(trace->t.size(), 2u);
    EXPECT_LT(trace->t.back(), diverging.phase / 2);
    for (double v : trace->y) EXPECT_TRUE(std::isfinite(v));
  }

  // Lambda PI on a lag-dominant model: Ti = T cancels the lag and leaves a
  // loop e^(-L s) / ((lambda + L) s) that does not overshoot, and the load
  // IAE is Ti / K = k0 (lambda + L) = 9.
  const RuleProposal lambda = ClassicRules(2, 0.5, 4).rules.back();
  const Prediction p = PredictResponse(2, 0.5, 4, lambda.K, lambda.Ti, lambda.Td, {});
  EXPECT_LT(p.reference.overshoot, 0.5);
  EXPECT_NEAR(p.load_iae, 9, 0.09);

  const auto cells = RuleRowTexts(rows.back(), '.');
  EXPECT_EQ(cells[0], "too much");
  EXPECT_EQ(cells[1], "10");
  for (int i = 4; i < kRuleColumns; ++i) EXPECT_EQ(cells[i], "unstable");

  const std::string table = FormatRuleTable(rows, ',');
  EXPECT_EQ(table.substr(0, 4), "rule");
  EXPECT_NE(table.find("Cohen-Coon"), std::string::npos);
  EXPECT_NE(table.find("1,2 "), std::string::npos) << table;  // ZN's K with the comma
  for (const char* bad : {"nan", "inf"}) EXPECT_EQ(table.find(bad), std::string::npos) << table;
}

// A slow rule on a dead-time dominant model has not settled when the
// reference phase ends; the load step must still start from rest, so its IAE
// is that of the loop stepped from rest by the engine alone.
TEST(PredictedResponse, TheLoadStepStartsFromRest) {
  const double k0 = 1.3, L = 6, T = 3;
  const RuleProposal chr_load = ClassicRules(k0, L, T).rules[2];
  ASSERT_EQ(chr_load.name, "CHR load");
  const PredictionSetup setup{.h = 0.1, .N = 10};
  const Prediction p = PredictResponse(k0, L, T, chr_load.K, chr_load.Ti, chr_load.Td, setup);
  ASSERT_EQ(p.refusal, "");
  ASSERT_FALSE(p.unstable);
  ASSERT_FALSE(p.reference.settling_time) << "the fixture must leave a tail";

  auto s = std::make_unique<ControllerState>();
  ASSERT_EQ(SetUpModelLoop(*s, k0, L, T, chr_load.K, chr_load.Ti, chr_load.Td, setup), "");
  const double y0 = RestModelLoop(*s, 2.5);
  NoBoard board;
  SampleTick(*s, board);
  const double load = 0.01;
  s->load = load;
  double iae = 0, e = 0;  // trapezoids, from the error 0 at the step
  for (int k = 0; k < std::lround(p.phase / setup.h); ++k) {
    SampleTick(*s, board);
    const double e_next = std::abs(s->ref - s->y_f) / load;
    iae += 0.5 * (e + e_next) * setup.h;
    e = e_next;
  }
  ASSERT_NEAR(s->ref, y0, 1e-12);
  EXPECT_NEAR(p.load_iae, iae, 1e-6 * iae);
}

// The robustness columns: figures, the words for absent margins, a refusal
// of the figures alone; and a table whose columns line up in characters
// although the headers hold the two-byte · and °.
TEST(PredictedResponse, RobustnessColumnsAndTheTableLayout) {
  Prediction p = PredictResponse(1, 1, 1, 0.5, 1, 0, {});
  ASSERT_EQ(p.robustness.refusal, "");
  struct Case {
    std::optional<double> gm, pm;
    const char* refusal;
    std::array<const char*, 3> texts;
  } const cases[] = {
      {2.5, 61.25, "", {"1,5", "2,5", "61,25"}},
      {std::nullopt, 45, "", {"1,5", "∞", "45"}},
      {3, std::nullopt, "", {"1,5", "3", "none"}},
      {3,
       45,
       "figures out of range",
       {"figures out of range", "figures out of range", "figures out of range"}},
  };
  for (const Case& c : cases) {
    p.robustness = {c.refusal, 1.5, c.gm, c.pm, 1};
    const auto cells = RuleRowTexts({{"x", 0.5, 1, 0}, p}, ',');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cells[8 + i], c.texts[i]);
    EXPECT_NE(cells[4], c.refusal) << "the response figures stand";
  }

  const std::vector<RuleRow> rows = PredictRules(1, 1, 1, ClassicRules(1, 1, 1).rules, {});
  const std::string table = FormatRuleTable(rows, '.');
  const std::string head = table.substr(0, table.find('\n'));
  const char* names[] = {
      "rule",           "K",  "Ti [s]", "Td [s]", "overshoot [%]", "settling [s]", "IAE ref [V·s]",
      "IAE load [V·s]", "Ms", "GM",     "PM [°]"};
  ASSERT_EQ(std::size(names), kRuleColumnNames.size());
  size_t at = 0;  // the names in order
  for (const char* name : names) {
    at = head.find(name, at);
    ASSERT_NE(at, std::string::npos) << name;
  }
  // Each figure starts in the column of its header, counted in characters.
  auto characters = [](const std::string& text) {
    std::vector<std::string> out;
    for (char ch : text) {
      if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) {
        out.back() += ch;
      } else {
        out.emplace_back(1, ch);
      }
    }
    return out;
  };
  const std::vector<std::string> head_chars = characters(head);
  std::vector<size_t> starts;
  for (size_t i = 1; i < head_chars.size(); ++i) {
    if (head_chars[i - 1] == " " && head_chars[i] != " " && (i < 2 || head_chars[i - 2] == " "))
      starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), static_cast<size_t>(kRuleColumns - 1));
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    const std::vector<std::string> chars = characters(line);
    for (size_t start : starts) {
      ASSERT_LT(start, chars.size());
      EXPECT_EQ(chars[start - 1], " ");
      EXPECT_NE(chars[start], " ");
    }
  }
  EXPECT_EQ(
      PredictionAssumptions({.h = 0.05, .N = 8, .c_h = 1}, ','),
      "Predicted on the identified model, linear, without output limits, for unit steps (the load step "
      "from rest); P on the error, D on the measurement, h = 0,05 s, N = 8; the process dead time taken "
      "as L - (c_h + 1) h = L - 0,1 s, not below 0 (the loop's tick adds its own delay); Ms, GM, PM of "
      "the discrete loop.");
}

TEST(PredictedResponse, ADeadTimeBeyondTheSimulatorsLineIsRefused) {
  const Prediction p = PredictResponse(1, 2000, 1, 0.5, 1, 0, {.h = 0.01, .N = 10});
  EXPECT_EQ(p.refusal, "dead time too long for h");
  const auto cells = RuleRowTexts({{"x", 0.5, 1, 0}, p}, '.');
  EXPECT_EQ(cells[7], "dead time too long for h");
}

}  // namespace
