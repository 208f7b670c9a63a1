// What the operator sees: drawn pixels of the step-test box and the legend
// labels, captions that fit their controls, tooltips, and Enter in a field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

#include "WindowFixture.h"

using namespace pidlab;

namespace {

// Share of the widget's drawn pixels that have exactly this colour.
double Share(QWidget* w, const QColor& colour) {
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  qsizetype hits = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) hits += img.pixelColor(x, y) == colour;
  return static_cast<double>(hits) / (static_cast<double>(img.width()) * img.height());
}

// Pixels close to a text colour: antialiased strokes rarely hit it exactly.
int NearCount(QWidget* w, const QColor& colour) {
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
           std::abs(c.blue() - colour.blue()) < 40;
    }
  }
  return n;
}

const QColor kPurple(128, 0, 128), kMaroon(128, 0, 0), kBoxBlack(0, 0, 0);
const QColor kWhite(255, 255, 255), kYellow(255, 255, 0);

// The box is mostly its background, and its text is drawn in the text colour.
void ExpectBox(Window& w, const QColor& background, const QColor& text, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_GT(Share(w->Memo1, background), 0.5);
  EXPECT_GT(NearCount(w->Memo1, text), 10);
}

TEST(StepBoxLook, DrawnColoursFollowTheMessage) {
  Window w;
  w.Click(w->StopTestButton);  // nothing to stop
  ExpectBox(w, kMaroon, kYellow, "Must Start");
  w.Click(w->StartTestButton);
  ExpectBox(w, kPurple, kWhite, "Click Stop");
  w.Click(w->ReCalcButton);  // the test still runs
  EXPECT_EQ(w->Memo1->toPlainText().split('\n').first(), "Finish");
  ExpectBox(w, kBoxBlack, kYellow, "Finish");
}

// The box is the program's report: typing changes nothing, and Tab goes on
// to the step-test buttons; its look and pop-up stay.
TEST(StepBoxLook, ReadOnlyAndTabMovesOn) {
  Window w;
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
  w.Click(w->StopTestButton);
  const QString text = w->Memo1->toPlainText();
  w->Memo1->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), w->Memo1);
  QTest::keyClicks(w->Memo1, "abc");
  QTest::keyClick(w->Memo1, Qt::Key_Delete);
  EXPECT_EQ(w->Memo1->toPlainText(), text);
  ExpectBox(w, kMaroon, kYellow, "Must Start, read-only");
  EXPECT_EQ(w->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);

  QTest::keyClick(w->Memo1, Qt::Key_Tab);
  EXPECT_EQ(w->Memo1->toPlainText(), text);
  EXPECT_EQ(QApplication::focusWidget(), w->StartTestButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->StopTestButton);
}

TEST(LegendLook, StartUpLabelsShowTheWindowColour) {
  Window w;
  const QColor window_colour(190, 218, 254);
  for (QWidget* label : {static_cast<QWidget*>(w->PlotX_label), static_cast<QWidget*>(w->P_plot),
                         static_cast<QWidget*>(w->I_plot), static_cast<QWidget*>(w->D_plot)}) {
    EXPECT_GT(Share(label, window_colour), 0.5) << label->objectName().toStdString();
  }
}

// The caption of a button or check box fits the room its style leaves for text.
void ExpectCaptionFits(QAbstractButton* b, QStyle::SubElement contents) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  const QRect room = b->style()->subElementRect(contents, &opt, b);
  EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room.width())
      << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
}

// Every caption fits its control, with the fonts the window uses.
TEST(CaptionLook, NoCaptionIsClipped) {
  Window w;
  for (QPushButton* b : w->findChildren<QPushButton*>()) {
    if (!b->text().isEmpty() && b->window() == w.form.get())
      ExpectCaptionFits(b, QStyle::SE_PushButtonContents);
  }
  for (QCheckBox* c : w->findChildren<QCheckBox*>()) ExpectCaptionFits(c, QStyle::SE_CheckBoxContents);
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (l->text().isEmpty()) continue;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->objectName().toStdString();
  }
}

// Each control a newcomer can use says what it is.
TEST(HelpLook, EveryControlHasATooltip) {
  Window w;
  QList<QWidget*> controls;
  for (auto* b : w->findChildren<QPushButton*>()) controls << b;
  for (auto* e : w->findChildren<QLineEdit*>()) controls << e;
  for (auto* c : w->findChildren<QCheckBox*>()) controls << c;
  for (auto* lamp : {w->Sat, w->AW, w->Integ, w->PlotOnOff}) controls << lamp;
  for (QWidget* c : controls) {
    if (c->window() != w.form.get() || c->objectName().isEmpty()) continue;  // inner parts of other widgets
    EXPECT_FALSE(c->toolTip().isEmpty()) << c->objectName().toStdString();
  }
  EXPECT_TRUE(w->f_aggr_Edit->toolTip().contains("f_aggr"));
  EXPECT_TRUE(w->Kc_appr_Button->toolTip().contains("appr"));
}

// Enter in a field does what its button does; the text stays red until then.
TEST(HelpLook, EnterInAFieldPressesItsButton) {
  Window w;
  struct Case {
    QLineEdit* field;
    const char* text;
    double ControllerState::*value;
    double expected;
  } const cases[] = {
      {w->KEdit, "4", &ControllerState::K, 4},
      {w->f_aggr_Edit, "0.25", &ControllerState::f_aggr, 0.25},
      {w->e_d_Edit, "0.5", &ControllerState::e_d, 0.5},
      {w->T1Edit, "3", &ControllerState::T1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field->objectName().toStdString());
    w.Type(c.field, c.text);
    EXPECT_EQ(Text(c.field), kRed);
    EXPECT_NE(w.s().*c.value, c.expected);
    QTest::keyClick(c.field, Qt::Key_Return);
    EXPECT_EQ(w.s().*c.value, c.expected);
    EXPECT_EQ(Text(c.field), kBlack);
  }
}

}  // namespace
