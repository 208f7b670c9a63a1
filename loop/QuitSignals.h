#pragma once
// SIGTERM, SIGINT and SIGHUP are taken on a thread of their own, never on
// the window's: a window stuck on a frozen display must not keep the
// process driven while the desktop waits to escalate to SIGKILL. On a signal
// the thread halts the registered loop (0 V, the log closed on a whole line;
// loop/SafeExit.h) first, then asks the window to quit, and ends the process
// itself when it is still there 2 s later (or at a second signal).

#include <chrono>
#include <functional>

namespace pidlab {

// Blocks the quit signals in the calling thread and so in every thread it
// starts afterwards. First thing in main, before any thread exists.
void BlockQuitSignals();

// Starts the thread that takes them. `ask_quit` runs on that thread: it may
// only post a request to the window. Once per process.
void StartQuitSignalThread(std::function<void()> ask_quit,
                           std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace pidlab
