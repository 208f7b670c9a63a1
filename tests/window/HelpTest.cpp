// F1, the chart's pop-up and the About box: the guide's address reaches the
// browser, a missing browser is said, and About names what the lab asks about.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include "WindowFixture.h"
#include "ui/GuideFile.h"
#include "ui/Version.h"

namespace {

class HelpForm : public TForm1 {
 public:
  using TForm1::TForm1;
  std::vector<QUrl> urls;
  std::vector<QString> messages, abouts;
  bool browser = true;
  QString guide;  // empty: the program's own search
  QString GuideFile() const override { return guide.isEmpty() ? TForm1::GuideFile() : guide; }
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return browser;
  }
  void ShowAbout(const QString& text) override { abouts.push_back(text); }
  void ShowMessage(const QString& text) override { messages.push_back(text); }
};

// A board that could not be opened, for want of permission.
class DeniedBoard : public FakeBoard {
 public:
  pidlab::BoardFault Fault() const override { return pidlab::BoardFault::NoPermission; }
};

std::unique_ptr<HelpForm> MakeForm(const char* board_name) {
  auto form = std::make_unique<HelpForm>(std::make_unique<DeniedBoard>(), VariantForBoard(board_name));
  form->Timer1->HoldSchedule(true);
  form->Timer2->stop();
  form->PID_Bar->stop();
  form->show();
  return form;
}

TEST(Help, F1AndTheChartMenuOpenTheGuide) {
  auto form = MakeForm("VM110");
  form->guide = QString::fromUtf8(BUILD_GUIDE);
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_TRUE(QString::fromUtf8(pidlab::kGuidePath).endsWith("/share/doc/pidlab/guide.html"));
  const QUrl guide = QUrl::fromLocalFile(form->guide);

  form->KEdit->setFocus();
  QTest::keyClick(form->KEdit, Qt::Key_F1);
  ASSERT_EQ(form->urls.size(), 1u);
  EXPECT_EQ(form->urls[0], guide);

  ASSERT_TRUE(form->ChartMenu->actions().contains(form->GuideAction));
  form->GuideAction->trigger();
  ASSERT_EQ(form->urls.size(), 2u);
  EXPECT_EQ(form->urls[1], guide);
  EXPECT_TRUE(form->messages.empty());
  EXPECT_EQ(form->GuideWindow, nullptr);
}

// Without a browser the guide opens in the program's own help window, with
// its pictures.
TEST(Help, WithoutABrowserTheHelpWindowShowsTheGuide) {
  auto form = MakeForm("VM110");
  form->guide = QString::fromUtf8(BUILD_GUIDE);
  form->browser = false;
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->KEdit->setFocus();
  QTest::keyClick(form->KEdit, Qt::Key_F1);
  EXPECT_TRUE(form->messages.empty());
  ASSERT_NE(form->GuideWindow, nullptr);
  ASSERT_TRUE(form->GuideWindow->isVisible());
  QTextBrowser* browser = form->GuideBrowser;
  EXPECT_EQ(browser->source(), QUrl::fromLocalFile(form->guide));
  EXPECT_TRUE(browser->toPlainText().contains("pidlab user guide"));
  // The first picture is loaded from beside the page.
  const QVariant picture =
      browser->document()->resource(QTextDocument::ImageResource, QUrl("images/startup.png"));
  ASSERT_TRUE(picture.isValid());
  EXPECT_GT(qvariant_cast<QImage>(picture).width(), 500);
  // Drawn: dark text on a light page.
  const QImage shown = browser->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) dark += shown.pixelColor(x, y).lightness() < 80;
  EXPECT_GT(dark, 200);
  // Every window of it inside the screen.
  EXPECT_TRUE(form->screen()->availableGeometry().contains(form->GuideWindow->geometry()));

  // No guide at all: the operator is told where it was looked for.
  form->guide = "/nonexistent/share/doc/pidlab/guide.html";
  form->GuideAction->trigger();
  ASSERT_EQ(form->messages.size(), 1u);
  EXPECT_TRUE(form->messages[0].contains(form->guide)) << form->messages[0].toStdString();
}

// The guide that exists: beside the program in an install tree of any
// prefix, at the top of the build tree, else the package's place.
TEST(Help, FindsTheGuideThatExists) {
  QTemporaryDir dir;
  const QString root = dir.path();
  for (const char* folder : {"usr/bin", "usr/share/doc/pidlab", "build/app", "lone/bin"})
    ASSERT_TRUE(QDir(root).mkpath(folder));
  for (const char* page : {"usr/share/doc/pidlab/guide.html", "build/guide.html"}) {
    QFile f(root + "/" + page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString installed = "/usr/share/doc/pidlab/guide.html";
  EXPECT_EQ(FindGuide(root + "/usr/bin", installed),
            QFileInfo(root + "/usr/share/doc/pidlab/guide.html").canonicalFilePath());
  EXPECT_EQ(FindGuide(root + "/build/app", installed),
            QFileInfo(root + "/build/guide.html").canonicalFilePath());
  EXPECT_EQ(FindGuide(root + "/lone/bin", installed), installed);
}

TEST(Help, AboutNamesVersionLicenceBoardAndGuide) {
  for (const char* board : {"VM110", "VM167"}) {
    auto form = MakeForm(board);
    ASSERT_TRUE(form->ChartMenu->actions().contains(form->AboutAction));
    form->AboutAction->trigger();
    ASSERT_EQ(form->abouts.size(), 1u) << board;
    const QString& text = form->abouts[0];
    EXPECT_TRUE(text.contains(QString("PID lab ") + pidlab::kVersion)) << text.toStdString();
    EXPECT_TRUE(text.contains("MIT")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("Board: ") + board)) << text.toStdString();
    EXPECT_TRUE(text.contains("Loop thread: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(pidlab::kGuidePath)) << text.toStdString();
    // The board's reason, not only "Not ok!".
    EXPECT_TRUE(text.contains("Board status: Not ok! (no permission")) << text.toStdString();
    // The licence beside the guide: one install prefix for both.
    const QString docs = QFileInfo(QString::fromUtf8(pidlab::kGuidePath)).absolutePath();
    EXPECT_TRUE(text.contains("(see " + docs + "/copyright)")) << text.toStdString();
  }
}

}  // namespace
