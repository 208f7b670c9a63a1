#pragma once
// pidlab-sim --analyse: the stop-and-analyse operation and the tuning rule on
// a step test file, without a window, so that a class's recorded tests can be
// analysed in a batch. Settings are given by their field names; everything
// else starts from the window's start values.

#include <optional>
#include <string>
#include <vector>

#include "app/SimRunner.h"
#include "engine/ControllerState.h"
#include "engine/NumberText.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"
#include "tuning/TuningRule.h"

namespace pidlab {

struct AnalyseOptions {
  std::string file;
  std::vector<SimSetting> settings;  // applied in order before the file is read
  bool rules = false;                // --rules: the rule table with predicted responses after the proposal
  bool help = false;
};

// True when the arguments ask for --analyse (anywhere among them).
bool WantsAnalyse(const std::vector<std::string>& args);

// Parses the arguments after the program name: "--analyse FILE", "--rules" and name=value.
Parsed<AnalyseOptions> ParseAnalyseArguments(const std::vector<std::string>& args);

// The fields the analysis and the tuning read besides the state.
struct AnalyseFields {
  double lev1 = 0.3, lev2 = 0.8, c_h = 1;
  TuningFactors tuning;
  bool h_given = false;  // h= on the command line; otherwise the record's spacing is h
};

// Applies one name=value; returns an empty text or the message for the user.
std::string ApplyAnalyseSetting(ControllerState& s, AnalyseFields& fields, const SimSetting& setting);
// The fields' start values, then the settings in order; the first message, if any.
std::string ApplyAnalyseSettings(ControllerState& s, AnalyseFields& fields,
                                 const std::vector<SimSetting>& settings);

// An empty step test file, or one without a whole entry.
inline constexpr const char* kNoSamplesMessage = "the file holds no step-test samples";

// "assumed: h = 0.1 s (the record's spacing), N = 10, c_h = 1, lev1 = 0.3,
// lev2 = 0.8": what the model and the predictions depend on beside the file,
// with where h came from ("given" for h=); with the rules' prediction model,
// also the process the predictions run: the record's least-squares fit, or
// the box's model with the process dead time L - (c_h + 1) h, not below 0.
std::string AssumedLine(const ControllerState& s, const AnalyseFields& f,
                        const PredictionModel* predictions = nullptr);

struct AnalyseOutcome {
  // 0: model and proposal printed; 1: the record gave no model or the model no
  // proposal (the reason is in notes); 2: a setting or the file failed.
  int exit_code = 0;
  // The assumed line, the step found (if samples came before it), the four
  // box lines, then K=, Ti=, Td=; with --rules a blank line and the table.
  std::string out;
  std::vector<std::string> notes;  // messages for stderr, one line each, no line end
};

AnalyseOutcome RunAnalyse(const AnalyseOptions& options);

// The --rules table on the model of s (k0, L, T): the window's proposal if
// there is one, then the classic rules, predicted with the h and N of s on
// the prediction model given (by default the box's: the process dead time is
// L less the tick and c_h h), and the assumptions under it; rows gets the
// predicted rows for their warnings. Empty, with the refusal's box text, when
// the model gives no classic rules. For an integrating model the rules that
// need a self-regulating process are left out, and left_out gets the warning
// that says so.
std::string RuleTableText(const ControllerState& s, double c_h, const std::optional<RuleProposal>& own,
                          std::string& refusal, std::vector<RuleRow>& rows,
                          const std::optional<PredictionModel>& predictions = std::nullopt,
                          bool integrating = false, std::string* left_out = nullptr);

extern const char* const kAnalyseUsage;

}  // namespace pidlab
