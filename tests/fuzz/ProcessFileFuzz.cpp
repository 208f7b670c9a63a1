// Invariant: a process file text gives five finite settings that a file
// written from them gives back exactly, or a message that quotes nothing the
// text decodes to (it is at most a fixed sentence and a setting's name).

#include <cmath>
#include <string>

#include "files/ProcessFile.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pidlab;
  const std::string_view text = fuzz::AsText(data, size);
  const Parsed<ProcessSettings> p = ParseProcessFile(text);
  if (!p) {
    FUZZ_CHECK(!p.message.empty() && p.message.size() < 100);
    return 0;
  }
  ProcessSettings v = *p.value;
  for (size_t i = 0; i < kProcessSettingNames.size(); ++i) FUZZ_CHECK(std::isfinite(ProcessSettingOf(v, i)));
  const Parsed<ProcessSettings> again = ParseProcessFile(FormatProcessFile(v));
  FUZZ_CHECK(again);
  ProcessSettings w = *again.value;
  for (size_t i = 0; i < kProcessSettingNames.size(); ++i)
    FUZZ_CHECK(ProcessSettingOf(w, i) == ProcessSettingOf(v, i));
  return 0;
}
