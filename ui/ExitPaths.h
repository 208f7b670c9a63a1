#pragma once
// Every way a board program ends leaves the process safe. The window's
// destructor halts the loop (0 V, the log closed on a whole line) when the
// window closes or the event loop quits; this adds the ways out around it:
//  - SIGTERM, SIGINT and SIGHUP halt the loop on a thread of their own, then
//    quit the event loop cleanly (exit status 0), or end the process 2 s
//    later when the window cannot (loop/QuitSignals.h; main blocks them
//    before any thread starts);
//  - a fatal Qt message halts the loop before the program aborts;
//  - a lost X connection, where Qt calls exit(), halts it from atexit
//    (loop/SafeExit.h);
//  - SIGKILL and crashes are left to the guardian (loop/Guardian.h).
// Install once, after the QApplication is made and before its event loop runs.

class QCoreApplication;

void InstallExitPaths(QCoreApplication& app);
