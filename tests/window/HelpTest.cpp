// F1, the chart's pop-up and the About box: the guide's address reaches the
// browser, a missing browser is said, and About names what the lab asks about.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "WindowFixture.h"
#include "ui/Version.h"

namespace {

class HelpForm : public TForm1 {
 public:
  using TForm1::TForm1;
  std::vector<QUrl> urls;
  std::vector<QString> messages, abouts;
  bool browser = true;
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return browser;
  }
  void ShowAbout(const QString& text) override { abouts.push_back(text); }
  void ShowMessage(const QString& text) override { messages.push_back(text); }
};

std::unique_ptr<HelpForm> MakeForm(const char* board_name) {
  auto form = std::make_unique<HelpForm>(std::make_unique<FakeBoard>(), VariantForBoard(board_name));
  form->Timer1->HoldSchedule(true);
  form->Timer2->stop();
  form->PID_Bar->stop();
  form->show();
  return form;
}

TEST(Help, F1AndTheChartMenuOpenTheInstalledGuide) {
  auto form = MakeForm("VM110");
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const QUrl guide = QUrl::fromLocalFile(QString::fromUtf8(pidlab::kGuidePath));
  EXPECT_TRUE(guide.toLocalFile().endsWith("/share/doc/pidlab/guide.html"));

  form->KEdit->setFocus();
  QTest::keyClick(form->KEdit, Qt::Key_F1);
  ASSERT_EQ(form->urls.size(), 1u);
  EXPECT_EQ(form->urls[0], guide);

  ASSERT_TRUE(form->ChartMenu->actions().contains(form->GuideAction));
  form->GuideAction->trigger();
  ASSERT_EQ(form->urls.size(), 2u);
  EXPECT_EQ(form->urls[1], guide);
  EXPECT_TRUE(form->messages.empty());

  // Without a browser the operator is told where the guide is.
  form->browser = false;
  form->GuideAction->trigger();
  ASSERT_EQ(form->messages.size(), 1u);
  EXPECT_TRUE(form->messages[0].contains(guide.toLocalFile()));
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
  }
}

}  // namespace
