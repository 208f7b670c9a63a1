// The About box and the way to the user guide: the guide is the HTML page the
// package installs (or the build tree holds), opened in the desktop's
// browser, or in a help window of the program's own when no browser opens.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "board/Board.h"
#include "loop/LoopThread.h"
#include "ui/DialogPlace.h"
#include "ui/GuideFile.h"
#include "ui/Unit1.h"
#include "ui/Version.h"

namespace {

constexpr QSize kGuideWindowSize(900, 800);

}  // namespace

QString TForm1::GuideFile() const {
  return FindGuide(QCoreApplication::applicationDirPath(), QString::fromUtf8(pidlab::kGuidePath));
}

void TForm1::OpenGuide() {
  const QString file = GuideFile();
  if (!QFileInfo(file).isFile()) {
    ShowMessage("The user guide is not installed here: " + file);
    return;
  }
  if (!OpenUrl(QUrl::fromLocalFile(file))) ShowGuideWindow(file);
}

void TForm1::ShowGuideWindow(const QString& file) {
  if (!GuideWindow) {
    GuideWindow = new QDialog(this);
    GuideWindow->setObjectName("GuideWindow");
    GuideWindow->setWindowTitle("PID lab user guide");
    GuideWindow->setModal(false);
    GuideBrowser = new QTextBrowser(GuideWindow);
    GuideBrowser->setOpenExternalLinks(true);
    auto* close = new QPushButton("Close", GuideWindow);
    connect(close, &QPushButton::clicked, GuideWindow, &QDialog::close);
    auto* layout = new QVBoxLayout(GuideWindow);
    layout->addWidget(GuideBrowser, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    PlaceDialog(GuideWindow, this, kGuideWindowSize);
  }
  // The pictures are found beside the page.
  GuideBrowser->setSearchPaths({QFileInfo(file).absolutePath()});
  GuideBrowser->setSource(QUrl::fromLocalFile(file));
  GuideWindow->show();
  GuideWindow->raise();
  GuideWindow->activateWindow();
}

QString TForm1::AboutText() const {
  const char* library = variant_.board_name == "VM167" ? pidlab::kVM167Library : pidlab::kK8055Library;
  const QString driver = *library ? "vendor-compatible library " + QString::fromUtf8(library)
                                  : QString("pidlab's own USB driver (libusb)");
  const QString scheduling =
      loop_ ? QString::fromUtf8(pidlab::SchedulingText(loop_->GetScheduling())) : QString("not started");
  // The licence beside the guide: both from the one tree the program runs from.
  const QString guide = GuideFile();
  const QString docs = QFileInfo(guide).absolutePath();
  const QString copyright =
      QFileInfo::exists(docs + "/copyright")
          ? docs + "/copyright"
          : QFileInfo(QString::fromUtf8(pidlab::kGuidePath)).absolutePath() + "/copyright";
  return QString(
             "PID lab %1\n\n"
             "Licence: MIT (see %2)\n"
             "Board: %3, %4\n"
             "Board status: %5\n"
             "Loop thread: %6\n"
             "User guide: %7 (F1)")
      .arg(QString::fromUtf8(pidlab::kVersion), copyright, variant_.board_name, driver,
           QString::fromUtf8(pidlab::BoardStatusText(board_open_result_, board_->Fault())), scheduling,
           guide);
}

bool TForm1::OpenUrl(const QUrl& url) {
  // xdg-open says only by its exit status that no browser took the page
  // (the window is not kept waiting for it): the help window then opens.
  const QString xdg_open = QStandardPaths::findExecutable("xdg-open");
  if (xdg_open.isEmpty()) return QDesktopServices::openUrl(url);
  auto* process = new QProcess(this);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  const QString file = url.toLocalFile();
  connect(process, &QProcess::finished, this, [this, process, file](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    if (status != QProcess::NormalExit || code != 0) ShowGuideWindow(file);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process, file](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    process->deleteLater();
    ShowGuideWindow(file);
  });
  process->start(xdg_open, {url.toString()});
  return true;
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
