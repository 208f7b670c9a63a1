// The About box and the way to the user guide: the guide is the HTML page the
// package installs, opened in the desktop's browser.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "board/Board.h"
#include "loop/LoopThread.h"
#include "ui/Unit1.h"
#include "ui/Version.h"

namespace {

// The installed guide; a tree installed under another prefix, or run from
// its install tree, finds its own copy beside the program first.
QString GuideFile() {
  const QString beside =
      QDir(QCoreApplication::applicationDirPath()).filePath("../share/doc/pidlab/guide.html");
  if (QFileInfo::exists(beside)) return QFileInfo(beside).canonicalFilePath();
  return QString::fromUtf8(pidlab::kGuidePath);
}

}  // namespace

void TForm1::OpenGuide() {
  const QString file = GuideFile();
  if (!OpenUrl(QUrl::fromLocalFile(file)))
    ShowMessage("No browser could be started for the user guide.\nIt is at " + file);
}

QString TForm1::AboutText() const {
  const char* library = variant_.board_name == "VM167" ? pidlab::kVM167Library : pidlab::kK8055Library;
  const QString driver = *library ? "vendor-compatible library " + QString::fromUtf8(library)
                                  : QString("pidlab's own USB driver (libusb)");
  const QString scheduling =
      loop_ ? QString::fromUtf8(pidlab::SchedulingText(loop_->GetScheduling())) : QString("not started");
  return QString(
             "PID lab %1\n\n"
             "Licence: MIT (see /usr/share/doc/pidlab/copyright)\n"
             "Board: %2, %3\n"
             "Board status: %4\n"
             "Loop thread: %5\n"
             "User guide: %6 (F1)")
      .arg(QString::fromUtf8(pidlab::kVersion), variant_.board_name, driver,
           QString::fromUtf8(pidlab::BoardStatusText(board_open_result_)), scheduling, GuideFile());
}

bool TForm1::OpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

void TForm1::ShowAbout(const QString& text) {
  // Non-modal: the loop and the chart go on while it is open.
  auto* box = new QMessageBox(QMessageBox::Information, "About PID lab", text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* guide = box->addButton("User guide", QMessageBox::HelpRole);
  connect(guide, &QPushButton::clicked, this, &TForm1::OpenGuide);
  box->setModal(false);
  box->show();
}
