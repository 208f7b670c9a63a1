/*
 * Runs model identification from the command line. ParseIdentifyArguments collects the file, the
 * model choice, an optional time window and name=value settings. RunIdentify applies the settings
 * through the same ApplyAnalyseSettings as --analyse, reads the record with ReadIdentifyFile, fits
 * it with Identify and prints the model lines. With --rules, the fitted model is turned into the
 * k0, L and T the rules read and written into the state. It is then fed to ProposeTuning and
 * RuleTableText, and sampling and fragile-row warnings follow the table.
 */
#include "app/SimIdentify.h"

#include <algorithm>
#include <memory>

#include "app/SimAnalyse.h"
#include "engine/SettingRules.h"
#include "tuning/IdentifyFile.h"
#include "tuning/StepTestFile.h"
#include "tuning/TableWarnings.h"
#include "tuning/TuningRule.h"

namespace pidlab {

const char* const kIdentifyUsage =
    "usage: pidlab-sim --identify FILE [--model fopdt|sopdt|integrating|auto] [--from T0] [--to T1]\n"
    "                  [--rules] [name=value]...\n"
    "Fits a model to a step-test record (t y u) or a data log (t y_f u x ref ...) by output\n"
    "error: first order, second order or integrating, each with dead time and offset, or\n"
    "the one with the lowest BIC (auto, the default). Prints the model with the standard\n"
    "errors of its parameters, the process dead time tau and the two-level L the rules\n"
    "use (tau + h + c_h h), the fit in percent, the residual's standard deviation and\n"
    "warnings; with --rules then the rule table from it, as --analyse --rules prints it.\n"
    "--from and --to choose the time window (s). Settings as for --analyse (c_h, N,\n"
    "c_K, sig, a_load, ...); h is the record's.\n"
    "Exit status: 0 a model, 1 no model can be fitted (the reason on stderr), 2 a bad\n"
    "argument or an unreadable file.\n";

namespace {

constexpr char kSep = '.';

}  // namespace

bool WantsIdentify(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--identify") != args.end();
}

Parsed<IdentifyCliOptions> ParseIdentifyArguments(const std::vector<std::string>& args) {
  IdentifyCliOptions o;
  bool have_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Computed once per argument; each option that takes a value tests it before advancing i past
    // that value.
    const bool has_value = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--rules") {
      o.rules = true;
    } else if (a == "--identify") {
      if (have_file) return {std::nullopt, "--identify takes one file"};
      if (!has_value) return {std::nullopt, "--identify needs a file"};
      o.file = args[++i];
      have_file = true;
    } else if (a == "--model") {
      if (!has_value) return {std::nullopt, "--model needs fopdt, sopdt, integrating or auto"};
      const std::string& m = args[++i];
      if (m == "fopdt") {
        o.fit.model = ModelChoice::Fopdt;
      } else if (m == "sopdt") {
        o.fit.model = ModelChoice::Sopdt;
      } else if (m == "integrating") {
        o.fit.model = ModelChoice::Integrating;
      } else if (m == "auto") {
        o.fit.model = ModelChoice::Auto;
      } else {
        return {std::nullopt,
                "--model takes fopdt, sopdt, integrating or auto, not '" + CutForMessage(m) + "'"};
      }
    } else if (a == "--from" || a == "--to") {
      if (!has_value) return {std::nullopt, a + " needs a time in s"};
      const Parsed<double> v = ParseReal(args[++i], kSep);
      if (!v) return {std::nullopt, a + ": " + v.message};
      (a == "--from" ? o.fit.has_from : o.fit.has_to) = true;
      (a == "--from" ? o.fit.from : o.fit.to) = *v.value;
    } else if (a.rfind("--", 0) == 0) {
      // Every other -- flag is refused before the name=value test.
      return {std::nullopt, Quoted(a) + " does not go with --identify"};
    } else if (const size_t eq = a.find('='); eq != std::string::npos && eq > 0) {
      o.settings.push_back({a.substr(0, eq), a.substr(eq + 1)});
    } else {
      return {std::nullopt, "unknown argument '" + CutForMessage(a) + "'"};
    }
  }
  // A missing file is refused here unless --help was asked.
  if (!have_file && !o.help) return {std::nullopt, "--identify needs a file"};
  // Checked only when both ends are given; equal ends are refused too, so --from 5 --to 5 fails.
  if (o.fit.has_from && o.fit.has_to && o.fit.to <= o.fit.from)
    return {std::nullopt, "--to must come after --from"};
  return {o, {}};
}

IdentifyOutcome RunIdentify(const IdentifyCliOptions& options) {
  IdentifyOutcome r;
  auto s = std::make_unique<ControllerState>();
  AnalyseFields fields;
  // Settings are checked before the file is read; a c_h= here changes the L printed in the
  // identification lines and the L the rules use.
  if (std::string msg = ApplyAnalyseSettings(*s, fields, options.settings); !msg.empty()) {
    r.exit_code = 2;
    r.notes.push_back(msg);
    return r;
  }
  const std::string where = options.file + ": ";
  const Parsed<IdentifyFileRecord> file = ReadIdentifyFile(options.file, kSep);
  if (!file) {
    r.exit_code = 2;
    r.notes.push_back(where + file.message);
    return r;
  }
  // A record with left-out entries is still fitted; only a note is added.
  if (file.value->left_out) r.notes.push_back(where + kStepTestLeftOutMessage);
  const Identification id = Identify(file.value->record, options.fit, kSep);
  if (!id.refusal.empty()) {
    r.exit_code = 1;
    r.notes.push_back(where + "no model: " + id.refusal);
    return r;
  }
  r.out += "record: " + file.value->kind + "\n";
  // c_h enters the printed two-level L. The fit's own warnings go to stderr only, unlike the
  // table's warnings below, which are also printed.
  for (const std::string& line : IdentificationLines(id, fields.c_h, kSep)) r.out += line + "\n";
  for (const std::string& w : id.warnings) r.notes.push_back(where + "warning: " + w);
  if (!options.rules) return r;

  // The rules read the model as the step-test box leaves it, at the record's h.
  SetH(*s, id.h);
  // Converts the fit at the record's h into the k0, L and T the step-test box would hold, with L =
  // tau + h + c_h h: tau = 1.5 s, h = 0.1 s and c_h = 1 give L = 1.7 s.
  const RuleModel m = RuleModelOf(id.model, id.h, fields.c_h);
  s->k0 = m.k0;
  s->L = m.L;
  s->T = m.T;
  // A failed proposal does not set the exit code here: own stays empty, and the table is built
  // from the classic rules alone.
  const TuningResult tuning = ProposeTuning(*s, fields.tuning);
  std::optional<RuleProposal> own;
  if (tuning.pid.ok) own = RuleProposal{kWindowRuleName, tuning.pid.K, tuning.pid.Ti, tuning.pid.Td};
  std::string refusal;
  std::vector<RuleRow> rows;
  std::string left_out;
  // No prediction model is passed, so the predictions run the box model of these k0, L and T; for
  // an integrating fit, the rules needing a self-regulating process are dropped and left_out says
  // so.
  const std::string table = RuleTableText(*s, fields.c_h, own, refusal, rows, std::nullopt,
                                          id.model.kind == ModelKind::Integrating, &left_out);
  if (!refusal.empty()) {
    r.exit_code = 1;
    r.notes.push_back(where + refusal);
    return r;
  }
  r.out += "\n" + table;
  // The record's own warnings came with the model; these are the table's.
  std::vector<std::string> warnings = SamplingWarnings({s->h, s->N, fields.c_h}, s->L, s->T, kSep);
  if (!left_out.empty()) warnings.insert(warnings.begin(), left_out);
  for (std::string& w : FragileRowWarnings(rows, kSep)) warnings.push_back(std::move(w));
  for (const std::string& w : warnings) {
    r.out += "warning: " + w + "\n";
    r.notes.push_back(where + "warning: " + w);
  }
  return r;
}

}  // namespace pidlab
