// A board program for the exit tests: the real window on a virtual K8055,
// in manual mode at 4 V and logging, ended the way the first argument says.
// Every change of the board's output is written to a file at once, so the
// test reads the last one after this process is gone, whichever way it went.
//
//   exit_probe MODE OUTPUT_RECORD LOG_FILE
//   MODE: close   closes the window once running
//         fatal   raises a fatal Qt message once running
//         wait    runs until something from outside ends it
// "running" is printed on stdout once the board drives 4 V and the log has lines.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"
#include "loop/LoopThread.h"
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
  if (argc != 4) return 2;
  const char* mode = argv[1];
  QApplication app(argc, argv);
  InstallExitPaths(app);

  auto virtual_board = pidlab::usb::VirtualBoard::Make(pidlab::usb::VirtualBoard::Model::K8055);
  const int record = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (record < 0) return 2;
  virtual_board->RecordOutputTo(record);
  ProgramVariant variant = VariantForBoard("VM110");
  variant.decimal_sep = '.';
  ProbeForm form(pidlab::usb::MakeK8055Driver(virtual_board), variant, QString::fromLocal8Bit(argv[3]));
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
  });
  watch.start(10);
  return app.exec();
}
