#pragma once
// pidlab-sim --identify: a model fitted to a step-test record or a data log,
// with its errors, fit and warnings, and with --rules the rule table from it.

#include <string>
#include <vector>

#include "app/SimRunner.h"
#include "engine/NumberText.h"
#include "tuning/Identify.h"

namespace pidlab {

struct IdentifyCliOptions {
  std::string file;
  IdentifyOptions fit;
  std::vector<SimSetting> settings;  // as --analyse takes them
  bool rules = false;
  bool help = false;
};

bool WantsIdentify(const std::vector<std::string>& args);
Parsed<IdentifyCliOptions> ParseIdentifyArguments(const std::vector<std::string>& args);

struct IdentifyOutcome {
  int exit_code = 0;  // 0 a model, 1 no model (the reason on stderr), 2 a bad argument or file
  std::string out;
  std::vector<std::string> notes;
};

IdentifyOutcome RunIdentify(const IdentifyCliOptions& options);

extern const char* const kIdentifyUsage;

}  // namespace pidlab
