// Judging a tuning in the window: the tuning rules beside their predicted
// responses, the step-test picture and the chart as images.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <deque>

#include "WindowFixture.h"
#include "engine/NumberText.h"
#include "tuning/RuleTable.h"
#include "ui/RulesDialog.h"
#include "ui/StepTestDialog.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// The window with its picture dialog stubbed as the file dialogs are.
class JudgeForm : public TestForm {
 public:
  using TestForm::TestForm;
  std::deque<QString> image_answers;  // empty: a cancel
  std::vector<QString> image_suffixes;
  QString AskImageFileName(const QString&, const QString& suffix) override {
    image_suffixes.push_back(suffix);
    if (image_answers.empty()) return QString();
    QString name = image_answers.front();
    image_answers.pop_front();
    return name;
  }
};

struct JudgeWindow {
  std::unique_ptr<JudgeForm> form;
  explicit JudgeWindow(char sep = '.') {
    ProgramVariant v = VariantForBoard("VM110");
    v.decimal_sep = sep;
    form = std::make_unique<JudgeForm>(std::make_unique<FakeBoard>(), v);
    form->Timer1->HoldSchedule(true);
    form->Timer2->stop();
    form->PID_Bar->stop();
    form->show();
  }
  JudgeForm* operator->() { return form.get(); }
  ControllerState& s() { return form->State(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->Timer1Timer();
  }
  // The end-to-end step test: simulated process settled, a step of 1, 400 ticks, stop.
  void StepTest() {
    form->SimuBox->setChecked(true);
    Ticks(300);
    QTest::mouseClick(form->StartTestButton, Qt::LeftButton);
    Ticks(400);
    QTest::mouseClick(form->StopTestButton, Qt::LeftButton);
    ASSERT_TRUE(form->messages.empty());
    ASSERT_GT(s().k0, 0);
  }
};

// Pixels of about this colour in the image.
int CountColour(const QImage& image, const QColor& c, int tolerance = 40) {
  int n = 0;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <
          tolerance)
        ++n;
    }
  }
  return n;
}

int ColumnOf(QTableWidget* t, const QString& name) {
  for (int c = 0; c < t->columnCount(); ++c) {
    if (t->horizontalHeaderItem(c)->text() == name) return c;
  }
  return -1;
}

int RowOf(QTableWidget* t, const QString& rule) {
  for (int r = 0; r < t->rowCount(); ++r) {
    if (t->item(r, 0)->text() == rule) return r;
  }
  return -1;
}

TEST(JudgeRules, CompareOpensTheTableAndAChosenRowIsProposedNotApplied) {
  JudgeWindow w;
  w.StepTest();
  const QString proposed_K = w->KEdit->text();

  // The step-test box offers the three dialogs; the chart its picture.
  ASSERT_EQ(w->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(w->CompareRulesAction->text(), "Compare tuning rules…");
  EXPECT_EQ(w->ShowStepTestAction->text(), "Show step test…");
  EXPECT_EQ(w->SaveChartAction->text(), "Save chart as PNG…");
  EXPECT_EQ(w->RelayAction->text(), "Relay experiment…");
  EXPECT_EQ(w->StepBoxMenu->actions().size(), 3);

  w->CompareRulesAction->trigger();
  RulesDialog* d = w->RulesDlg;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  QTableWidget* t = d->Table;
  ASSERT_EQ(t->rowCount(), 8);  // the window's rule and seven classic ones
  EXPECT_EQ(t->item(0, 0)->text(), kWindowRuleName);
  EXPECT_EQ(t->item(0, 1)->text(),
            QString::fromStdString(FormatGeneral(std::stod(proposed_K.toStdString()), 4, '.')));
  EXPECT_TRUE(d->Heading->text().startsWith("Model k0 = ")) << d->Heading->text().toStdString();

  // The loop runs on while the dialog is open.
  const double t_before = w.s().t;
  w.Ticks(10);
  EXPECT_NEAR(w.s().t, t_before + 10 * w.s().h, 1e-9);
  EXPECT_TRUE(d->isVisible());

  // Sorting by overshoot puts the smallest first, "unstable" and the like last.
  const int over = ColumnOf(t, "overshoot %");
  ASSERT_GE(over, 0);
  t->horizontalHeader()->setSortIndicator(over, Qt::AscendingOrder);
  t->sortItems(over, Qt::AscendingOrder);
  for (int r = 1; r < t->rowCount(); ++r) {
    const Parsed<double> a = ParseReal(t->item(r - 1, over)->text().toStdString(), '.');
    const Parsed<double> b = ParseReal(t->item(r, over)->text().toStdString(), '.');
    if (a && b) {
      EXPECT_LE(*a.value, *b.value);
    }
    if (!a) {
      EXPECT_FALSE(b) << "a word sorts after the numbers";
    }
  }

  // Choosing AMIGO: its K, Ti and Td in red, the controller unchanged.
  const RuleSet classic = ClassicRules(w.s().k0, w.s().L, w.s().T);
  const RuleProposal amigo = classic.rules[4];
  ASSERT_EQ(amigo.name, "AMIGO");
  const int row = RowOf(t, "AMIGO");
  ASSERT_GE(row, 0);
  const QPoint cell = t->visualItemRect(t->item(row, 2)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(w->KEdit->text(), w->Num(amigo.K));
  EXPECT_EQ(w->TiEdit->text(), w->Num(amigo.Ti));
  EXPECT_EQ(w->TdEdit->text(), w->Num(amigo.Td));
  for (QLineEdit* f : {w->KEdit, w->TiEdit, w->TdEdit}) EXPECT_EQ(Text(f), kRed);
  EXPECT_EQ(w.s().K, 2);
  EXPECT_EQ(w.s().Ti, 2);
  // Selecting a row and pressing the button does the same.
  const int simc = RowOf(t, "SIMC PI");
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(simc, 0)).center());
  QTest::mouseClick(d->ProposeButton, Qt::LeftButton);
  EXPECT_EQ(w->KEdit->text(), w->Num(classic.rules[5].K));
  EXPECT_EQ(w->TdEdit->text(), "0");
  d->Choose(RowOf(t, "AMIGO"));
  // SetPar applies the chosen rule.
  QTest::mouseClick(w->SetParamButton, Qt::LeftButton);
  EXPECT_NEAR(w.s().K, amigo.K, 1e-13 * amigo.K);  // through the 15-digit field text
  EXPECT_NEAR(w.s().Td, amigo.Td, 1e-13 * amigo.Td);

  // The table as the operator sees it: the rules' names are drawn.
  const QImage shot = d->grab().toImage();
  EXPECT_GT(CountColour(shot, Qt::black, 60), 500) << "text drawn";
  d->close();
}

TEST(JudgeRules, DecimalCommaAndNoModel) {
  JudgeWindow none(',');
  none->CompareRulesAction->trigger();
  ASSERT_NE(none->RulesDlg, nullptr);
  EXPECT_EQ(none->RulesDlg->Table->rowCount(), 0);
  EXPECT_EQ(none->RulesDlg->Note->text(), "No model yet: do a steptest first!");

  JudgeWindow w(',');
  w.StepTest();
  w->CompareRulesAction->trigger();
  QTableWidget* t = w->RulesDlg->Table;
  ASSERT_EQ(t->rowCount(), 8);
  const int zn = RowOf(t, "Ziegler-Nichols");
  EXPECT_TRUE(t->item(zn, 1)->text().contains(',')) << t->item(zn, 1)->text().toStdString();
  EXPECT_FALSE(t->item(zn, 1)->text().contains('.'));
  w->RulesDlg->Choose(zn);
  EXPECT_TRUE(w->KEdit->text().contains(','));
  EXPECT_EQ(Text(w->KEdit), kRed);
}

TEST(JudgeStepTest, ThePictureShowsTheRecordAndTheModelAndSavesAsPngAndSvg) {
  JudgeWindow w;
  w.StepTest();
  w->ShowStepTestAction->trigger();
  StepTestDialog* d = w->StepTestDlg;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_TRUE(d->Plot->Picture().model.ok);
  EXPECT_EQ(d->Plot->Picture().record.size(), 401u);

  // What the operator sees: the measured curve, the model over it and u.
  const QImage shot = d->Plot->grab().toImage();
  EXPECT_GT(CountColour(shot, kPlotMeasured), 200);
  EXPECT_GT(CountColour(shot, kPlotModel), 100);
  EXPECT_GT(CountColour(shot, kPlotControl), 200);

  QTemporaryDir dir;
  const QString png = dir.filePath("st.png"), svg = dir.filePath("st.svg");
  w->image_answers = {png, svg, QString()};
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);
  QTest::mouseClick(d->SaveSvgButton, Qt::LeftButton);
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);  // cancelled: nothing happens
  EXPECT_EQ(w->image_suffixes, (std::vector<QString>{"png", "svg", "png"}));
  EXPECT_TRUE(w->messages.empty());

  QImage loaded;
  ASSERT_TRUE(loaded.load(png, "PNG"));
  EXPECT_EQ(loaded.size(), d->Plot->size());
  EXPECT_GT(CountColour(loaded, kPlotModel), 100);
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), d->Plot->size()));
  QImage from_svg(d->Plot->size(), QImage::Format_RGB32);
  from_svg.fill(Qt::white);
  {
    QPainter p(&from_svg);
    renderer.render(&p);
  }
  EXPECT_GT(CountColour(from_svg, kPlotMeasured), 200);

  // A file that cannot be written says so.
  w->image_answers = {dir.filePath("no/such/dir/st.png")};
  QTest::mouseClick(d->SavePngButton, Qt::LeftButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "The picture could not be saved");
}

TEST(JudgeStepTest, WithoutARecordThePictureSaysSo) {
  JudgeWindow w;
  w->ShowStepTestAction->trigger();
  ASSERT_NE(w->StepTestDlg, nullptr);
  EXPECT_TRUE(w->StepTestDlg->Plot->Picture().record.empty());
  const QImage shot = w->StepTestDlg->Plot->grab().toImage();
  EXPECT_EQ(CountColour(shot, kPlotMeasured), 0);
  EXPECT_GT(CountColour(shot, Qt::black, 60), 50);  // the sentence
}

TEST(JudgeChart, SaveChartAsPngWritesTheImageAsItStands) {
  JudgeWindow w;
  w->SimuBox->setChecked(true);
  w.Ticks(200);
  QTemporaryDir dir;
  const QString png = dir.filePath("chart.png");
  w->image_answers = {QString(), png};
  w->SaveChartAction->trigger();  // cancelled
  EXPECT_FALSE(QFile::exists(png));
  w->SaveChartAction->trigger();
  QImage loaded;
  ASSERT_TRUE(loaded.load(png, "PNG"));
  const QImage chart = w->Chart().Image();
  EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32), chart.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(w->messages.empty());
  w->image_answers = {dir.filePath("no/such/dir/chart.png")};
  w->SaveChartAction->trigger();
  EXPECT_EQ(w->messages, std::vector<QString>{"The picture could not be saved"});
}

}  // namespace
