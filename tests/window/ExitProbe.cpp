// A board program for the exit tests: the real window on a virtual K8055
// (or VM167), in manual mode at 4 V and logging, with its guardian, ended the
// way the first argument says. Every write of the board's output is written
// to a file at once, also the guardian's, so the test reads the last one
// after this process is gone, whichever way it went.
//
//   exit_probe MODE OUTPUT_RECORD LOG_FILE [vm167]
//   MODE: close   closes the window once running
//         fatal   raises a fatal Qt message once running
//         segv    crashes once running (SIGSEGV)
//         wait    runs until something from outside ends it
// "running" is printed on stdout once the board drives 4 V and the log has lines.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"
#include "loop/Guardian.h"
#include "loop/LoopThread.h"
#include "loop/QuitSignals.h"
#include "ui/ExitPaths.h"
#include "ui/Unit1.h"

namespace {

class ProbeForm : public TForm1 {
 public:
  ProbeForm(std::unique_ptr<pidlab::Board> board, const ProgramVariant& v, QString log)
      : TForm1(std::move(board), v), log_(std::move(log)) {}
  QString AskFileName(FileDialog, const QString& = QString()) override { return log_; }
  void ShowMessage(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }

 private:
  QString log_;
};

}  // namespace

int main(int argc, char** argv) {
  pidlab::BlockQuitSignals();
  if (argc != 4 && argc != 5) return 2;
  const char* mode = argv[1];
  const bool vm167 = argc == 5 && std::strcmp(argv[4], "vm167") == 0;
  using pidlab::usb::VirtualBoard;
  auto virtual_board = VirtualBoard::Make(vm167 ? VirtualBoard::Model::VM167 : VirtualBoard::Model::K8055);
  const auto make_driver = [virtual_board, vm167]() -> std::unique_ptr<pidlab::Board> {
    if (vm167) return pidlab::usb::MakeVM167Driver(virtual_board);
    return pidlab::usb::MakeK8055Driver(virtual_board);
  };
  const int record = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (record < 0) return 2;
  virtual_board->RecordOutputTo(record);
  // The guardian gets its own copy of the virtual board, on the same record:
  // as a real guardian opens the same board through the same transport.
  pidlab::StartGuardian(make_driver);

  QApplication app(argc, argv);
  InstallExitPaths(app);
  ProgramVariant variant = VariantForBoard(vm167 ? "VM167" : "VM110");
  variant.decimal_sep = '.';
  ProbeForm form(make_driver(), variant, QString::fromLocal8Bit(argv[3]));
  form.show();

  form.hEdit->setText("0.01");
  form.hButton->click();
  form.ManualBox->setChecked(true);
  form.umanEdit->setText("4");
  form.uButton->click();
  form.StartLogButton->click();

  QTimer watch;
  bool said = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (said || form.Loop().ServedTicks() < 30 || virtual_board->OutputCount() != 204) return;
    said = true;
    std::printf("running\n");
    std::fflush(stdout);
    if (std::strcmp(mode, "close") == 0) form.close();
    if (std::strcmp(mode, "fatal") == 0) qFatal("exit probe: a fatal error on the window side");
    if (std::strcmp(mode, "segv") == 0) std::raise(SIGSEGV);
  });
  watch.start(10);
  return app.exec();
}
