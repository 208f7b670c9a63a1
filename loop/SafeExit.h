#pragma once
// The ways out that skip the window's destructor (exit() after a lost X
// connection, a fatal error) still leave the process safe: the running loop
// is registered here, and HaltForExit halts it (0 V, the log closed on a
// whole line). Registering also installs HaltForExit as an atexit handler.

namespace pidlab {

class LoopThread;

void RegisterForExit(LoopThread* loop);  // nullptr: none any more
void HaltForExit();

}  // namespace pidlab
