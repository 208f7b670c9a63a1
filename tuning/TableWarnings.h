#pragma once
// Warnings in words that go with a rule table: what the record behind the
// model cannot support, and the rows whose predicted loop is fragile. The
// window shows them in the rules dialog's heading, pidlab-sim on stderr and
// in "warning:" lines.

#include <span>
#include <string>
#include <vector>

#include "engine/ControllerState.h"
#include "tuning/PredictedResponse.h"
#include "tuning/RuleTable.h"

namespace pidlab {

// y moved more than this part of its change over the record's last fifth:
// not settled.
inline constexpr double kUnsettledPart = 0.02;
// The noise's standard deviation above this part of the step's change.
inline constexpr double kNoisyPart = 0.03;
// h above this part of the process dead time or of T: beyond the rules' range.
inline constexpr double kCoarsePart = 0.5;
// y went against its change by more than this part of it (and beyond its
// noise): an inverse response.
inline constexpr double kInversePart = 0.02;

// The step-test record from its step on (entries of StepStart on): whether y
// settled, whether it first went the other way, how large the noise is
// against the change of y.
std::vector<std::string> StepRecordWarnings(std::span<const StepTestSample> record, char decimal_sep);

// For an integrating model: takes out of rules those that assume a
// self-regulating process (AssumesSelfRegulating) and returns the warning
// naming them; empty when none was taken out.
std::string LeaveOutSelfRegulatingRules(std::vector<RuleProposal>& rules);

// h against the model's process dead time (L less the tick and c_h h) and T.
std::vector<std::string> SamplingWarnings(const PredictionSetup& setup, double L, double T, char decimal_sep);

// One warning naming the rows whose predicted Ms exceeds kFragileMs, and one
// naming the uncertain rows; none if no row is either.
std::vector<std::string> FragileRowWarnings(const std::vector<RuleRow>& rows, char decimal_sep);

// All of the above for the step-test model in s (its record, h, L, T) and
// the rows predicted from it.
std::vector<std::string> StepModelWarnings(const ControllerState& s, const std::vector<RuleRow>& rows,
                                           char decimal_sep);

}  // namespace pidlab
