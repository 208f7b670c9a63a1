/*
 * Runs the step-test analysis from the command line. RunAnalyse applies the name=value settings to
 * a fresh ControllerState and AnalyseFields, loads the file into that state, takes h from the
 * record's sample spacing unless h= was given, then calls StopAndAnalyse for the box model and
 * ProposeTuning for K, Ti and Td. With --rules it builds a prediction model from the record and
 * hands it to RuleTableText, which puts the window's proposal before the classic rules and formats
 * their predicted responses, with the warnings after them. Text for stdout collects in
 * AnalyseOutcome::out, stderr lines collect in notes, and the exit code tells which stage stopped
 * the run.
 */
#include "app/SimAnalyse.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/SettingRules.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"
#include "tuning/StepAnalysis.h"
#include "tuning/StepTestFile.h"
#include "tuning/TableWarnings.h"

namespace pidlab {

// The setting names listed here are the same ones ApplyAnalyseSetting accepts, so a name added
// there belongs in this list too.
const char* const kAnalyseUsage =
    "usage: pidlab-sim --analyse FILE [--rules] [name=value]...\n"
    "Reads a step test file, identifies k0, L, T and T63 as \"Stop steptest\" does and\n"
    "prints the h, N, c_h, lev1 and lev2 it assumed, where it found the step if\n"
    "samples come before it, the four lines of the step-test box, then the tuning\n"
    "rule's K=, Ti=, Td=.\n"
    "With --rules, then a table of the window's rule and the classic rules (Ziegler-\n"
    "Nichols, CHR, Cohen-Coon, AMIGO, SIMC, lambda) with the predicted overshoot,\n"
    "settling time and IAE of a unit reference step and of a unit load step (from\n"
    "rest), from the model run in the loop with the h and N in force, and the\n"
    "maximum sensitivity Ms, gain margin GM and phase margin PM of that discrete\n"
    "loop; under it, the assumptions of the prediction and a line \"warning: ...\"\n"
    "for each warning (also on stderr): y not settled, noise large against the step,\n"
    "h large against L or T, rows with Ms above 2, rows whose stability the record\n"
    "is too coarse to tell (shown as \"uncertain\"). The rules read the box's k0,\n"
    "L, T; the predictions run the record's least-squares first-order fit (k, T and\n"
    "the process dead time) when it is good, else the box's model with the process\n"
    "dead time L - (c_h + 1) h (not below 0): the box's L holds the record's own\n"
    "tick and c_h h, which the loop adds itself. The assumed line says which.\n"
    "Settings, by field name (the window's start values otherwise):\n"
    "  reals    lev1 lev2 c_h h N step c_K sig a_load a_d e_d f_aggr\n"
    "  integers Kc_appr_mode (0, 1 or 2)\n"
    "  flags    auto_a_load (0 or 1)\n"
    "Exit status: 0 done, 1 no samples, no model or no proposal (the reason on\n"
    "stderr), 2 a bad argument or an unreadable file.\n"
    "Numbers on the command line use the point as decimal separator; the file may\n"
    "use a point or a comma (as the desktop that saved it), but only one of them.\n";

namespace {

// The decimal separator of every number this file parses from the command line or prints, and the
// one passed to the file loader.
constexpr char kSep = '.';

}  // namespace

std::string AssumedLine(const ControllerState& s, const AnalyseFields& f,
                        const PredictionModel* predictions) {
  const auto num = [](double v) { return FormatReal(v, kSep); };
  std::string line = "assumed: h = " + num(s.h) + (f.h_given ? " s (given)" : " s (the record's spacing)") +
                     ", N = " + num(s.N) + ", c_h = " + num(f.c_h) + ", lev1 = " + num(f.lev1) +
                     ", lev2 = " + num(f.lev2);
  // Only when --rules built a prediction model does the line also name the process it runs,
  // described with the same h, N and c_h that RuleTableText passes as its PredictionSetup.
  if (predictions) line += "; predicted on " + PredictionModelText(*predictions, {s.h, s.N, f.c_h}, kSep);
  return line;
}

bool WantsAnalyse(const std::vector<std::string>& args) {
  // The flag counts anywhere in the list, not only first; the other arguments are left to
  // ParseAnalyseArguments.
  return std::find(args.begin(), args.end(), "--analyse") != args.end();
}

Parsed<AnalyseOptions> ParseAnalyseArguments(const std::vector<std::string>& args) {
  AnalyseOptions o;
  bool have_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Found before the branches but used only for name=value; an eq of 0, as in "=5", means no
    // name, and the argument falls to the unknown-argument message.
    const size_t eq = a.find('=');
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--rules") {
      o.rules = true;
    } else if (a == "--analyse") {
      // A second --analyse is refused rather than replacing the first file.
      if (have_file) return {std::nullopt, "--analyse takes one file"};
      // The file is the next argument, consumed by advancing i, so even a name beginning with --
      // is taken as the file.
      if (i + 1 >= args.size()) return {std::nullopt, "--analyse needs a file"};
      o.file = args[++i];
      have_file = true;
    } else if (a.rfind("--", 0) == 0) {
      return {std::nullopt, "'" + a + "' does not go with --analyse"};
    } else if (eq != std::string::npos && eq > 0) {
      // Settings keep their command-line order and are applied in it, so a later duplicate
      // overrides an earlier one.
      o.settings.push_back({a.substr(0, eq), a.substr(eq + 1)});
    } else {
      return {std::nullopt, "unknown argument '" + a + "'"};
    }
  }
  return {o, {}};
}

std::string ApplyAnalyseSetting(ControllerState& s, AnalyseFields& fields, const SimSetting& setting) {
  const std::string& name = setting.name;
  // The two integer-valued settings are parsed with ParseInteger; every other name goes on to the
  // real-valued path below.
  if (name == "Kc_appr_mode" || name == "auto_a_load") {
    Parsed<int32_t> v = ParseInteger(setting.value);
    if (!v) return v.message;
    if (name == "auto_a_load") {
      // Any non-zero integer turns the flag on, so auto_a_load=2 acts like 1.
      fields.tuning.auto_a_load = *v.value != 0;
    } else if (*v.value < 0 || *v.value >= ControllerState::Kc_appr_count) {
      return "Kc_appr_mode must be 0, 1 or 2";
    } else {
      s.Kc_appr_mode = *v.value;
    }
    return {};
  }

  // Each real setting maps to a pointer into either the state or the fields; h and N get no
  // pointer because they go through SetH and SetN, which apply the setting rules instead of a
  // plain store.
  double* target = nullptr;
  if (name == "lev1") target = &fields.lev1;
  if (name == "lev2") target = &fields.lev2;
  if (name == "c_h") target = &fields.c_h;
  if (name == "c_K") target = &fields.tuning.c_K;
  if (name == "sig") target = &fields.tuning.sig;
  if (name == "a_load") target = &fields.tuning.a_load;
  if (name == "step") target = &s.step;
  if (name == "a_d") target = &s.a_d;
  if (name == "e_d") target = &s.e_d;
  if (name == "f_aggr") target = &s.f_aggr;
  // The name is checked before the value, so an unknown name with a bad number reports the name.
  if (!target && name != "h" && name != "N") return "unknown setting '" + name + "'";
  Parsed<double> v = ParseReal(setting.value, kSep);
  if (!v) return v.message;
  if (target) {
    *target = *v.value;
  } else if (name == "N") {
    SetN(s, *v.value);  // the derivative filter of the predicted responses
  } else {
    SetH(s, *v.value);  // the sampling period in force, through its rule
    // Marks h as given, so RunAnalyse compares it with the record's spacing instead of replacing
    // it.
    fields.h_given = true;
  }
  return {};
}

std::string ApplyAnalyseSettings(ControllerState& s, AnalyseFields& fields,
                                 const std::vector<SimSetting>& settings) {
  // c_K in the tuning factors starts from the state's start value before any setting, so a c_K= in
  // the list overrides it, and without one the tuning uses the window's value.
  fields.tuning.c_K = s.c_K;
  for (const SimSetting& setting : settings)
    if (std::string msg = ApplyAnalyseSetting(s, fields, setting); !msg.empty()) return msg;
  return {};
}

AnalyseOutcome RunAnalyse(const AnalyseOptions& options) {
  AnalyseOutcome r;
  auto s = std::make_unique<ControllerState>();
  AnalyseFields fields;
  // Settings go in before the file is read, so a bad setting exits 2 without opening the file, and
  // the h check below knows whether h was given.
  if (std::string msg = ApplyAnalyseSettings(*s, fields, options.settings); !msg.empty()) {
    r.exit_code = 2;
    r.notes.push_back(msg);
    return r;
  }

  const std::string where = options.file + ": ";
  const StepTestLoad load = LoadStepTestFile(options.file, *s, kSep);
  if (load.status != StepTestLoad::Status::Loaded) {
    r.exit_code = 2;
    r.notes.push_back(where + load.message);
    return r;
  }
  if (load.left_out) r.notes.push_back(where + kStepTestLeftOutMessage);
  // The record's own spacing is the sampling period it was taken with.
  const std::span<const StepTestSample> record(s->st_data.data(), static_cast<size_t>(std::max(s->st_n, 0)));
  // When RecordSpacing yields no positive spacing, h stays as the settings left it and no
  // comparison is made.
  if (const double spacing = RecordSpacing(record); spacing > 0) {
    if (!fields.h_given) {
      SetH(*s, spacing);
    } else if (std::abs(spacing - s->h) > 0.01 * s->h) {
      r.exit_code = 2;
      r.notes.push_back(where + "h=" + FormatReal(s->h, kSep) + " is not the record's spacing, " +
                        FormatReal(spacing, kSep) + " s; leave h out to analyse with the spacing");
      return r;
    }
  }
  if (s->st_n < 1) {
    // The window's "Must Start" speaks of its own buttons; a file has its own reason.
    r.exit_code = 1;
    r.notes.push_back(where + kNoSamplesMessage);
    return r;
  }

  // The model comes from the record with the thresholds lev1 and lev2 and with c_h; its box lines
  // are printed whether or not the tuning succeeds.
  const StepModel model = StopAndAnalyse(*s, fields.lev1, fields.lev2, fields.c_h, kSep);
  const std::string found = StepFoundNote(model, kSep);
  if (!model.ok) {
    r.exit_code = 1;
    // With no model the box text is the reason, and the note on where the step was found is
    // appended in parentheses when there is one.
    r.notes.push_back(where + model.box.Joined() + (found.empty() ? "" : " (" + found + ")"));
    return r;
  }
  std::optional<PredictionModel> predictions;
  // Built only for --rules, and before the assumed line, which reports it.
  if (options.rules) predictions = StepTestPredictionModel(*s, fields.c_h);
  r.out += AssumedLine(*s, fields, predictions ? &*predictions : nullptr) + "\n";
  if (!load.note.empty()) r.out += load.note + "\n";
  if (!found.empty()) r.out += found + "\n";
  for (const std::string& line : model.box.lines) r.out += line + "\n";

  const TuningResult tuning = ProposeTuning(*s, fields.tuning);
  // Without a proposal the exit code is 1, but with --rules the run goes on, and the table still
  // shows the classic rules without the window's row.
  if (!tuning.pid.ok) {
    r.exit_code = 1;
    r.notes.push_back(where + tuning.pid.box.Joined());
    if (!options.rules) return r;
  } else {
    r.out += "K=" + FormatReal(tuning.pid.K, kSep) + "\n";
    r.out += "Ti=" + FormatReal(tuning.pid.Ti, kSep) + "\n";
    r.out += "Td=" + FormatReal(tuning.pid.Td, kSep) + "\n";
  }
  if (options.rules) {
    std::optional<RuleProposal> own;
    // The window's own proposal enters the table only when it succeeded; kWindowRuleName labels
    // its row.
    if (tuning.pid.ok) own = RuleProposal{kWindowRuleName, tuning.pid.K, tuning.pid.Ti, tuning.pid.Td};
    std::string refusal;
    std::vector<RuleRow> rows;
    const std::string table = RuleTableText(*s, fields.c_h, own, refusal, rows, predictions);
    // A refusal from the classic rules ends the run with exit 1 after the box lines, and any K=,
    // Ti=, Td= lines, are already in out.
    if (!refusal.empty()) {
      r.exit_code = 1;
      r.notes.push_back(where + refusal);
      return r;
    }
    r.out += "\n" + table;
    // Each warning goes to out and also, prefixed with the file name, to notes for stderr.
    for (const std::string& w : StepModelWarnings(*s, rows, kSep)) {
      r.out += "warning: " + w + "\n";
      r.notes.push_back(where + "warning: " + w);
    }
  }
  return r;
}

std::string RuleTableText(const ControllerState& s, double c_h, const std::optional<RuleProposal>& own,
                          std::string& refusal, std::vector<RuleRow>& rows,
                          const std::optional<PredictionModel>& predictions, bool integrating,
                          std::string* left_out) {
  // The classic rules are computed from the k0, L and T of s; if they cannot be, refusal carries
  // the box text and the empty result leaves the caller nothing to print.
  const RuleSet classic = ClassicRules(s.k0, s.L, s.T);
  if (!classic.ok) {
    refusal = classic.box.Joined();
    return {};
  }
  std::vector<RuleProposal> rules;
  // The own proposal goes in first, so it becomes the first row of the table.
  if (own) rules.push_back(*own);
  rules.insert(rules.end(), classic.rules.begin(), classic.rules.end());
  if (integrating) {
    // LeaveOutSelfRegulatingRules removes entries from rules and returns a warning, which reaches
    // the caller only when a left_out pointer was given.
    std::string warning = LeaveOutSelfRegulatingRules(rules);
    if (left_out) *left_out = std::move(warning);
  }
  const PredictionSetup setup{s.h, s.N, c_h};
  // A given model wins; otherwise the box model with the process dead time L - (c_h + 1) h, for
  // example L = 2 s, h = 0.1 s and c_h = 1 give 1.8 s. value_or builds the box model as its
  // argument even when a model is given.
  const PredictionModel model = predictions.value_or(BoxPredictionModel(s.k0, s.L, s.T, setup));
  rows = PredictRules(model, rules, setup);
  // The table comes first, then the lines stating the prediction's assumptions, all with the point
  // separator.
  return FormatRuleTable(rows, kSep) + PredictionAssumptions(model, setup, kSep) + "\n";
}

}  // namespace pidlab
