#pragma once
// pidlab-sim --make-process and --reveal: the teacher's side of the mystery
// process. --make-process km=... T1=... T2=... tau=... sigma=... writes the
// process file to stdout; --reveal FILE prints its settings in the same form.

#include <string>
#include <vector>

#include "engine/NumberText.h"

namespace pidlab {

bool WantsProcessFile(const std::vector<std::string>& args);

struct ProcessFileOptions {
  bool reveal = false;
  std::string file;                                           // --reveal
  std::vector<std::pair<std::string, std::string>> settings;  // --make-process
  bool help = false;
};

Parsed<ProcessFileOptions> ParseProcessFileArguments(const std::vector<std::string>& args);

struct ProcessFileOutcome {
  int exit_code = 0;  // 0 done, 2 a bad argument or an unreadable file
  std::string out;
  std::vector<std::string> notes;
};

ProcessFileOutcome RunProcessFile(const ProcessFileOptions& options);

extern const char* const kProcessFileUsage;

}  // namespace pidlab
