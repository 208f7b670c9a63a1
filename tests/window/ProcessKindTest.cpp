// The process kind as the operator sets it: "kind" in the process group,
// the dialog's choices and fields, Apply, and what the window then shows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "engine/SettingRules.h"
#include "tests/window/WindowFixture.h"
#include "ui/ProcessKindDialog.h"

using namespace pidlab;

namespace {

QImage LineImage(Window& w, int line) {
  const QRect r = w->VarBox->visualItemRect(w->VarBox->item(line));
  return w->VarBox->viewport()->grab(r).toImage();
}

TEST(ProcessKindWindow, TheDialogSetsTheKindItsSettingsAndTheValve) {
  Window w(',');
  w->SimuBox->setChecked(true);
  w.Ticks(2);
  // The button is drawn in the process group, clear of its neighbours.
  const QImage window = w->grab().toImage();
  const QRect b = w->ProcessKindButton->geometry();
  EXPECT_GT(CountColour(window.copy(b), QColor(0, 0, 0), 200), 5);  // its caption
  for (QWidget* other :
       std::initializer_list<QWidget*>{w->SimuBox, w->VarBox, w->kmButton, w->refBar1, w->refBar, w->yBar})
    EXPECT_FALSE(b.intersects(other->geometry())) << other->objectName().toStdString();
  const QImage lags_line = LineImage(w, 11);

  w.Click(w->ProcessKindButton);
  ProcessKindDialog* d = w->ProcessKindDlg;
  ASSERT_TRUE(d && d->isVisible());
  EXPECT_EQ(d->KindBox->currentText(), "lags");
  EXPECT_FALSE(d->kvEdit->isEnabled());
  d->KindBox->setFocus();
  QTest::keyClick(d->KindBox, Qt::Key_Down);
  EXPECT_EQ(d->KindBox->currentText(), "integrating");
  EXPECT_TRUE(d->kvEdit->isEnabled());
  EXPECT_FALSE(d->TzEdit->isEnabled());
  w.Type(d->kvEdit, "0,25");
  w.Type(d->u0Edit, "2");
  w.Type(d->TzEdit, "nonsense");  // disabled: not read
  w.Click(d->ApplyButton);
  EXPECT_TRUE(w->messages.empty());
  EXPECT_EQ(w.s().kind, ProcessKind::Integrating);
  EXPECT_EQ(w.s().kv, 0.25);
  EXPECT_EQ(w.s().u0, 2);
  EXPECT_EQ(w.s().sim_e2, 1);  // discretised as the tank

  w.Ticks(2);
  EXPECT_EQ(w->VarBox->item(10)->text().left(24), " Ti = 2   kv=0,25  tau=0");
  EXPECT_TRUE(w->VarBox->item(11)->text().endsWith("integrating"))
      << w->VarBox->item(11)->text().toStdString();
  EXPECT_NE(LineImage(w, 11), lags_line);  // the operator sees the kind

  // A text that is no number is named and nothing is applied.
  d->ValveBox->setFocus();
  QTest::keyClick(d->ValveBox, Qt::Key_Down);
  QTest::keyClick(d->ValveBox, Qt::Key_Down);
  EXPECT_EQ(d->ValveBox->currentText(), "equal-percentage");
  EXPECT_TRUE(d->REdit->isEnabled());
  w.Type(d->REdit, "3x");
  w.Click(d->ApplyButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_NE(w->messages[0].indexOf("3x"), -1);
  EXPECT_EQ(w.s().valve, ValveKind::Linear);
  // A value the rule holds comes back in the field as it is in force.
  w.Type(d->REdit, "0,5");
  QTest::keyClick(d->REdit, Qt::Key_Return);
  EXPECT_EQ(w.s().valve, ValveKind::EqualPercentage);
  EXPECT_EQ(w.s().R, 1.01);
  EXPECT_EQ(d->REdit->text(), "1,01");

  // A set loaded while the dialog is open: the dialog follows what is in
  // force (a set saved before the kinds is two lags behind a linear valve).
  QTemporaryDir dir;
  QFile set(dir.filePath("old.txt"));
  ASSERT_TRUE(set.open(QIODevice::WriteOnly));
  set.write("km 1\nT1 2\nT2 1\ntau 0,5\n");
  set.close();
  w->file_answers.push_back(set.fileName());
  w.Click(w->LoadParButton);
  EXPECT_TRUE(w->messages.size() == 1u) << "no new message";
  EXPECT_EQ(w.s().kind, ProcessKind::Lags);
  EXPECT_EQ(d->KindBox->currentText(), "lags");
  EXPECT_EQ(d->ValveBox->currentText(), "linear");
}

}  // namespace
