// Invariant: any argument list (one argument a line) either parses or gives a
// message, never more; a parsed list's settings, applied as pidlab-sim applies
// them and followed by up to 200 ticks with the timed settings, keep every
// real of the loop state finite. With --analyse, the settings applied before
// a fixed step response leave the analysis and the tuning rule showing no
// "nan" or "inf"; with "--stepinfo -", the figures of up to 200 ticks of the
// run show none either. No file named in the arguments is ever opened.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/SimAnalyse.h"
#include "app/SimRunner.h"
#include "app/SimStepInfo.h"
#include "engine/Board.h"
#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tuning/StepAnalysis.h"
#include "tuning/TuningRule.h"

namespace {

using namespace pidlab;

constexpr int64_t kMaxTicks = 200;

std::vector<std::string> Arguments(std::string_view text) {
  std::vector<std::string> args;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    args.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  if (!args.empty() && args.back().empty()) args.pop_back();  // the last line's break
  return args;
}

void CheckBox(const StepBox& box) {
  for (const std::string& line : box.lines) FUZZ_CHECK(fuzz::ShowsNoNonFinite(line));
}

void Simulate(const SimOptions& o) {
  FUZZ_CHECK(o.ticks >= 0);
  for (size_t i = 1; i < o.timed.size(); ++i) FUZZ_CHECK(o.timed[i - 1].tick <= o.timed[i].tick);
  auto s = std::make_unique<ControllerState>();
  NoBoard board;
  StartEngine(*s, board, o.seed.value_or(1));
  SetSimulation(*s, true, CurrentProcessEntries(*s));
  SimEntries entries;
  // As the runner, but every setting is applied even after one failed, so
  // that the later ones are reached too.
  for (const SimSetting& setting : o.settings) ApplySimSetting(*s, entries, setting);
  fuzz::CheckStateFinite(*s);
  size_t next = 0;
  for (int64_t k = 0; k < std::min(o.ticks, kMaxTicks); ++k) {
    for (; next < o.timed.size() && o.timed[next].tick <= k; ++next) {
      ApplySimSetting(*s, entries, o.timed[next].setting);
    }
    SampleTick(*s, board);
    fuzz::CheckStateFinite(*s);
  }
  fuzz::CheckDeadTimeLine(*s);
}

void Analyse(const AnalyseOptions& o) {
  auto s = std::make_unique<ControllerState>();
  AnalyseFields fields;
  for (const SimSetting& setting : o.settings) ApplyAnalyseSetting(*s, fields, setting);
  // In place of the file: a first-order response with dead time, 1 V up at t = 1 s.
  constexpr int32_t kEntries = 400;
  for (int32_t i = 0; i < kEntries; ++i) {
    const double t = 0.1 * i;
    const double y = t < 1.5 ? 1 : 1 + 2 * (1 - std::exp(-(t - 1.5) / 2));
    s->st_data[i] = {t, y, t < 1 ? 1.0 : 2.0};
  }
  s->st_n = kEntries;
  const StepModel m = StopAndAnalyse(*s, fields.lev1, fields.lev2, fields.c_h, '.');
  CheckBox(m.box);
  if (!m.ok) return;
  const TuningResult r = ProposeTuning(*s, fields.tuning);
  CheckBox(r.pid.box);
  if (r.pid.ok) FUZZ_CHECK(std::isfinite(r.pid.K) && std::isfinite(r.pid.Ti) && std::isfinite(r.pid.Td));
}

// "--stepinfo -" judges the simulated run itself; a named file is never read here.
void StepInfo(StepInfoOptions o) {
  if (o.file != "-") return;
  FUZZ_CHECK(o.run.ticks >= 0 && o.run.ticks <= kStepInfoMaxTicks);
  o.run.ticks = std::min(o.run.ticks, kMaxTicks);
  o.run.params_file.clear();
  const StepInfoOutcome r = RunStepInfo(o);
  FUZZ_CHECK(r.exit_code >= 0 && r.exit_code <= 2);
  FUZZ_CHECK(fuzz::ShowsNoNonFinite(r.out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = Arguments(fuzz::AsText(data, size));
  if (WantsStepInfo(args)) {
    const Parsed<StepInfoOptions> o = ParseStepInfoArguments(args);
    FUZZ_CHECK(o.value.has_value() != !o.message.empty());
    if (o) StepInfo(*o.value);
    return 0;
  }
  if (WantsAnalyse(args)) {
    const Parsed<AnalyseOptions> o = ParseAnalyseArguments(args);
    FUZZ_CHECK(o.value.has_value() != !o.message.empty());
    if (o) Analyse(*o.value);
    return 0;
  }
  const Parsed<SimOptions> o = ParseSimArguments(args);
  FUZZ_CHECK(o.value.has_value() != !o.message.empty());
  if (o) Simulate(*o.value);
  return 0;
}
