#pragma once
// Window code needs a QApplication (fonts, widgets). Made on first use on the
// offscreen platform and kept to the end of the process, as the benchmarks'
// main is not ours.

#include <QApplication>
#include <QByteArray>

inline void NeedQtApplication() {
  static QApplication* const app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    static int argc = 1;
    static char name[] = "pidlab-bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}
