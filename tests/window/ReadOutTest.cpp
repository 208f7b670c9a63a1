// The y and u read-outs show whole digits in their 57-pixel fields, with
// either decimal separator, and dialogs use the layout's font family.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <cmath>
#include <string>

#include "WindowFixture.h"
#include "engine/NumberText.h"

using namespace pidlab;

namespace {

// The text fits the field and reads back as the value, to the digits shown.
void ExpectShownWhole(QLineEdit* field, const QString& label, double v, char sep) {
  const QString text = field->text();
  SCOPED_TRACE(text.toStdString());
  ASSERT_TRUE(text.startsWith(label));
  const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
  EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(text), field->width() - 2 * frame - 4);
  const std::string number = text.mid(label.size()).toStdString();
  const Parsed<double> back = ParseReal(number, sep);
  ASSERT_TRUE(back) << back.message;
  // Rounded to the last digit shown: half a unit of its decimal place, or
  // of its second significant digit in scientific notation.
  double tolerance = 0.05 * std::fabs(v);
  if (number.find('E') == std::string::npos) {
    const size_t point = number.find(sep);
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
    tolerance = 0.5 * std::pow(10.0, -decimals);
  }
  EXPECT_NEAR(*back.value, v, tolerance * 1.0001 + 1e-6 * std::fabs(v));
}

TEST(ReadOuts, FitTheirFieldsWithEitherSeparator) {
  for (const char sep : {'.', ','}) {
    SCOPED_TRACE(sep);
    Window w(sep);
    // The simulated process with noise: y takes values of many digits.
    w->SimuBox->setChecked(true);
    w.Type(w->SigmaEdit, sep == '.' ? "0.05" : "0,05");
    w.Click(w->SigmaButton);
    w.Type(w->refEdit, sep == '.' ? "0.1" : "0,1");
    w.Click(w->refButton);
    for (int k = 0; k < 40; ++k) {
      w.Ticks(1);
      ExpectShownWhole(w->yEdit, "y = ", w.s().y_f, sep);
      ExpectShownWhole(w->uEdit, "u = ", w.s().u, sep);
    }
    // Short values keep every digit.
    for (const double v : {2.5, 0.0, 5.0, 1.25}) {
      SetFieldText(w->yEdit, FitReadOut(w->yEdit, "y = ", v, sep));
      EXPECT_EQ(w->yEdit->text(), "y = " + QString::fromStdString(FormatReal(v, sep)));
    }
    for (const double v : {0.0968465412345, -0.00012345678, 4.99999912, 1e-7, 123456.789}) {
      SetFieldText(w->yEdit, FitReadOut(w->yEdit, "y = ", v, sep));
      ExpectShownWhole(w->yEdit, "y = ", v, sep);
    }
  }
}

TEST(ReadOuts, DialogsUseTheLayoutsFamily) {
  Window w;
  EXPECT_EQ(QApplication::font().families().value(0), "Liberation Sans");
  QMessageBox box(QMessageBox::Information, "t", "A message", QMessageBox::Ok);
  EXPECT_EQ(QFontInfo(box.font()).family(), "Liberation Sans");
  EXPECT_FALSE(QFontInfo(box.font()).fixedPitch());
  // The window keeps its designed 11-pixel font.
  EXPECT_EQ(w->KEdit->font().pixelSize(), 11);
}

}  // namespace
