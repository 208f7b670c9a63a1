/*
 * Holds one registered loop for HaltForExit to halt.
 */
#include "loop/SafeExit.h"

#include <atomic>
#include <cstdlib>

#include "loop/LoopThread.h"

namespace pidlab {
namespace {
std::atomic<LoopThread*> registered{nullptr};
}  // namespace

void RegisterForExit(LoopThread* loop) {
  static const bool installed = [] { return std::atexit(&HaltForExit) == 0; }();
  (void)installed;
  registered.store(loop);
}

void HaltForExit() {
  // The exchange empties the slot, so a second call, or the later atexit run, halts nothing.
  if (LoopThread* loop = registered.exchange(nullptr)) loop->Halt();
}

}  // namespace pidlab
