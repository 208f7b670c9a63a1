#pragma once
// Every way a board program ends leaves the process safe. The window's
// destructor halts the loop (0 V, the log closed on a whole line) when the
// window closes or the event loop quits; this adds the ways out around it:
//  - SIGTERM, SIGINT and SIGHUP quit the event loop cleanly (exit status 0);
//  - a fatal Qt message halts the loop before the program aborts;
//  - a lost X connection, where Qt calls exit(), halts it from atexit
//    (loop/SafeExit.h).
// Install once, after the QApplication is made and before its event loop runs.

class QCoreApplication;

void InstallExitPaths(QCoreApplication& app);
