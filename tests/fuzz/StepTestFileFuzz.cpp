// Invariant: whatever a step test file holds, loading it gives at most 10000
// finite entries, a message that quotes the bad token or one that names the
// line mixing decimal points and commas; the analysis, the
// tuning rule in each of its modes, the classic rules, Approx2 and its pole
// placement then show no text with "nan" or "inf", and every model or
// proposal they accept is finite.

#include <cmath>
#include <memory>
#include <optional>

#include "engine/NumberText.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tuning/RuleTable.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTestFile.h"
#include "tuning/TuningRule.h"

namespace {

using namespace pidlab;

void CheckBox(const StepBox& box) {
  for (const std::string& line : box.lines) FUZZ_CHECK(fuzz::ShowsNoNonFinite(line));
}

// What the window shows of a proposal: the refusal box, or K, Ti and Td in their fields.
void CheckProposal(const PidProposal& p, char sep) {
  CheckBox(p.box);
  if (!p.ok) return;
  for (double v : {p.K, p.Ti, p.Td}) {
    FUZZ_CHECK(std::isfinite(v));
    FUZZ_CHECK(fuzz::ShowsNoNonFinite(FormatReal(v, sep)));
  }
}

// The level and c_h fields: the window's start values, then others an
// operator may well enter (reversed levels, no extra dead time).
struct LevelFields {
  double lev1, lev2;
  std::optional<double> c_h;
};
constexpr double kDesignStart = 1;  // wn, zeta, alfa and b_l at start-up

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto s = std::make_unique<ControllerState>();
  *s = ControllerState();
  const std::string_view text = fuzz::AsText(data, size);
  const char sep = fuzz::SeparatorOf(text);

  const StepTestLoad load = LoadStepTestText(text, *s, sep);
  FUZZ_CHECK(s->st_n >= 0 && s->st_n <= kStepTestCapacity);
  for (int32_t i = 0; i < s->st_n; ++i) {
    const StepTestSample& e = s->st_data[i];
    FUZZ_CHECK(std::isfinite(e.t) && std::isfinite(e.y) && std::isfinite(e.u));
  }
  if (load.status == StepTestLoad::Status::MixedSeparators) {
    FUZZ_CHECK(load.message.rfind("line ", 0) == 0);
    return 0;
  }
  if (load.status == StepTestLoad::Status::NotARecord) {
    // Refused whole: the record is as it was.
    FUZZ_CHECK(load.message.rfind("not a step-test record: ", 0) == 0);
    FUZZ_CHECK(s->st_n == 0);
    return 0;
  }
  if (load.status != StepTestLoad::Status::Loaded) {
    FUZZ_CHECK(load.status == StepTestLoad::Status::Failed);
    FUZZ_CHECK(load.message.size() > 2 && load.message[0] == '\'');
    return 0;
  }
  FUZZ_CHECK(!load.left_out || s->st_n == kStepTestCapacity);

  const LevelFields fields[] = {{0.3, 0.8, 1}, {0.8, 0.3, 0}, {0.1, 0.9, std::nullopt}};
  for (double step : {1.0, -1.0}) {
    s->step = step;  // the direction of the level searches
    for (const LevelFields& f : fields) {
      const StepModel m = StopAndAnalyse(*s, f.lev1, f.lev2, f.c_h, sep);
      CheckBox(m.box);
      if (!m.ok) continue;
      FUZZ_CHECK(std::isfinite(m.k0) && std::isfinite(m.L) && std::isfinite(m.T) && std::isfinite(m.T63));
      CheckBox(AnalysisBox(m, sep));
      if (!f.c_h) continue;  // the window runs no tuning then

      for (int32_t mode = 0; mode < ControllerState::Kc_appr_count; ++mode) {
        s->Kc_appr_mode = mode;
        for (bool auto_a_load : {false, true}) {
          TuningFactors factors;
          factors.auto_a_load = auto_a_load;
          const TuningResult r = ProposeTuning(*s, factors);
          CheckProposal(r.pid, sep);
          if (r.a_load_shown) FUZZ_CHECK(fuzz::ShowsNoNonFinite(FormatReal(*r.a_load_shown, sep)));
        }
      }
      const RuleSet classic = ClassicRules(s->k0, s->L, s->T);
      CheckBox(classic.box);
      for (const RuleProposal& rule : classic.rules) {
        CheckProposal({true, rule.K, rule.Ti, rule.Td, {}}, sep);
      }
      const SecondOrderModel approx = Approximate2(s->k0, s->L, s->T, sep);
      CheckBox(approx.box);
      if (approx.ok) {
        FUZZ_CHECK(std::isfinite(approx.Tp) && std::isfinite(approx.a2));
        CheckProposal(DesignForApproximation(approx, kDesignStart, kDesignStart, kDesignStart, kDesignStart),
                      sep);
      }
    }
  }
  return 0;
}
