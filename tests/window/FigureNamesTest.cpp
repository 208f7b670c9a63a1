// The figures say what they show and are told apart: the rules plot names
// the model, h and N; the rows' colours differ; each kind of figure offers
// its own file name; the chart's report figure is white.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "WindowFixture.h"
#include "ui/RulesDialog.h"
#include "ui/RulesPlot.h"
#include "ui/StepTestDialog.h"

using namespace pidlab;

namespace {

struct ModelWindow : Window {
  ModelWindow() {
    form->SimuBox->setChecked(true);
    Ticks(100);
    Click(form->StartTestButton);
    Ticks(300);
    Click(form->StopTestButton);
  }
};

TEST(FigureNames, RulesPlotNamesModelHAndNAndItsColoursDiffer) {
  ModelWindow w;
  ASSERT_NE(w.s().k0, 0);
  w->CompareRulesAction->trigger();
  RulesDialog* d = w->RulesDlg;
  const QString caption = d->Plot->Data().caption;
  for (const char* said : {"Model k0 = ", "L = ", "T = ", "h = 0.1 s", "N = 10"})
    EXPECT_TRUE(caption.contains(said)) << said << " in " << caption.toStdString();
  // Drawn under the axes: dark text in the plot's bottom rows.
  const QImage plot = d->Plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = plot.height() - 14; y < plot.height(); ++y)
    for (int x = 0; x < plot.width(); ++x) dark += plot.pixelColor(x, y).lightness() < 90;
  EXPECT_GT(dark, 40);

  // No two rows of a table as long as the relay's (eleven) in one blue.
  int blues = 0;
  for (size_t i = 0; i < 11; ++i) {
    const QColor c = RuleColour(i);
    blues += c.hsvHue() >= 185 && c.hsvHue() <= 225 && c.hsvSaturation() > 100;
  }
  EXPECT_EQ(blues, 1);
}

// The real save dialog, answered by a timer: what it offers, then a name.
QString Offered(TForm1& form, const QString& title, const QString& base, const QString& choose) {
  QString offered;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    const QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    offered = dialog->directory().filePath(name ? name->text() : QString());
    dialog->selectFile(choose);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  form.TForm1::AskImageFileName(title, "png", base);
  return offered;
}

TEST(FigureNames, EachKindOfFigureOffersItsOwnName) {
  Window w;
  QTemporaryDir dir;
  const QString fig = dir.filePath("loop-figure.png");
  EXPECT_TRUE(Offered(*w.form, "Save chart as PNG", "chart", fig).endsWith("/chart.png"));
  // Another kind: its own name, in the folder last chosen.
  EXPECT_EQ(Offered(*w.form, "Save plot as PNG", "rules", dir.filePath("r.png")), dir.filePath("rules.png"));
  // The chart again: the name last chosen for a chart.
  EXPECT_EQ(Offered(*w.form, "Save chart as PNG", "chart", fig), fig);
  EXPECT_EQ(Offered(*w.form, "Save plot as PNG", "rules", fig), dir.filePath("r.png"));
}

// "Chart figure for a report": the saved chart on white, its traces in dark
// colours, with twice the pixels of the screen's figure.
TEST(FigureNames, TheChartsReportFigureIsWhiteWithTwiceThePixels) {
  Window w;
  w->SimuBox->setChecked(true);
  w.Type(w->refEdit, "2");
  w.Click(w->refButton);
  w.Ticks(200);
  QTemporaryDir dir;
  auto save = [&](const QString& name) {
    QTimer::singleShot(0, [name] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->selectFile(name);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    w->SaveChartAction->trigger();
    return QImage(name).convertToFormat(QImage::Format_RGB32);
  };
  const QImage screen = save(dir.filePath("screen.png"));
  ASSERT_FALSE(screen.isNull());
  ASSERT_TRUE(w->ChartMenu->actions().contains(w->ReportChartAction));
  w->ReportChartAction->setChecked(true);
  const QImage report = save(dir.filePath("report.png"));
  ASSERT_FALSE(report.isNull());
  EXPECT_EQ(report.size(), 2 * screen.size());
  int black = 0, white = 0, dark_traces = 0;
  for (int y = 0; y < report.height(); ++y)
    for (int x = 0; x < report.width(); ++x) {
      const QColor c = report.pixelColor(x, y);
      black += c == QColor(Qt::black);
      white += c == QColor(Qt::white);
      dark_traces += c.hsvSaturation() > 150 && c.lightness() < 110;
    }
  EXPECT_GT(white, report.width() * report.height() * 3 / 4);
  EXPECT_LT(black, report.width() * report.height() / 20);  // axes and texts, no black chart
  EXPECT_GT(dark_traces, 400);
}

}  // namespace
