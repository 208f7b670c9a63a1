// Invariant: whatever a parameter file holds, loading it (as pidlab-sim does,
// simulation on) and then running 200 sample ticks keeps every real of the
// loop state finite, and every data-log line shows numbers only; a failed
// load names its key and quotes its value, or names the line that mixes
// decimal points and commas.

#include <memory>
#include <string>

#include "engine/Board.h"
#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "files/DataLogLine.h"
#include "files/ParameterFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace pidlab;

constexpr int kTicks = 200;

// The log line of each tick in both layouts, checked for texts that are no number.
class LogLineHooks final : public TickHooks {
 public:
  void WriteLogLine(ControllerState& s, const TickValues&) override {
    for (LogLayout layout : {LogLayout::TwoInputs, LogLayout::FiveInputs}) {
      const size_t n = FormatLogLine(s, layout, line_);
      FUZZ_CHECK(n > 0 && n <= kLogLineCapacity);
      FUZZ_CHECK(fuzz::ShowsNoNonFinite(std::string_view(line_, n)));
    }
  }

 private:
  char line_[kLogLineCapacity];
};

// The state after start-up, made once: a fresh state per input would cost
// more than the load itself.
const ControllerState& Started() {
  static const std::unique_ptr<ControllerState> started = [] {
    auto s = std::make_unique<ControllerState>();
    NoBoard board;
    StartEngine(*s, board, 1u);
    return s;
  }();
  return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto s = std::make_unique<ControllerState>();
  *s = Started();
  const std::string_view text = fuzz::AsText(data, size);

  // As the window right after start-up with its simulation box ticked by the file.
  SwitchesBefore before = SwitchesOf(*s);
  const ParameterLoadResult r = ApplyParameterText(*s, text, fuzz::SeparatorOf(text));
  if (r) {
    FUZZ_CHECK(r.message.empty());
    s->Simulation = true;
    ApplyLoadedSwitches(*s, before);
  } else if (r.status == ParameterLoadStatus::MixedSeparators) {
    FUZZ_CHECK(r.message.rfind("line ", 0) == 0);
    SetSimulation(*s, true, CurrentProcessEntries(*s));
  } else if (r.status == ParameterLoadStatus::UnknownWord) {
    FUZZ_CHECK(r.message.rfind("kind '", 0) == 0 || r.message.rfind("valve '", 0) == 0);
    SetSimulation(*s, true, CurrentProcessEntries(*s));
  } else {
    FUZZ_CHECK(r.status == ParameterLoadStatus::NotANumber);
    FUZZ_CHECK(!r.key.empty() && r.message.find("'" + r.text + "'") == 0);
    // A failed load leaves the pairs before it applied, and the timer keeps ticking.
    SetSimulation(*s, true, CurrentProcessEntries(*s));
  }
  fuzz::CheckStateFinite(*s);

  NoBoard board;
  LogLineHooks hooks;
  s->logging = true;
  for (int k = 0; k < kTicks; ++k) {
    SampleTick(*s, board, hooks);
    fuzz::CheckStateFinite(*s);
  }
  fuzz::CheckDeadTimeLine(*s);
  s->logging = false;
  return 0;
}
