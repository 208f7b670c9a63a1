// Step test and tuning in the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "WindowFixture.h"
#include "engine/NumberText.h"
#include "tuning/StepTestFile.h"
#include "ui/StepTestDialog.h"

using namespace pidlab;

namespace {

QStringList BoxLines(Window& w) {
  return w->Memo1->toPlainText().split('\n');
}
Colour BoxFace(Window& w) {
  return FromQColor(w->Memo1->palette().color(QPalette::Base));
}
Colour BoxText(Window& w) {
  return FromQColor(w->Memo1->palette().color(QPalette::Text));
}
Colour SystemWindowColour(Window& w) {
  return FromQColor(QApplication::palette(w->Memo1).color(QPalette::Base));
}

double Value(const QLineEdit* field, char sep = '.') {
  const Parsed<double> v = ParseReal(field->text().toStdString(), sep);
  EXPECT_TRUE(v) << field->text().toStdString();
  return v.value.value_or(NAN);
}

// A first-order response with gain 2, time constant 2 s and dead time 1 s to
// a unit step at entry 1, sampled every 0.1 s.
StepTestSample FirstOrderEntry(int i) {
  if (i == 0) return {0, 0, 0};
  const double t = 0.1 * (i - 1);
  return {t, t <= 1 ? 0 : 2 * (1 - std::exp(-(t - 1) / 2)), 1};
}

void FirstOrderRecord(ControllerState& s, int n = 400) {
  for (int i = 0; i < n; ++i) s.st_data[i] = FirstOrderEntry(i);
  s.st_n = n;
}

void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

QString Read(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromUtf8(f.readAll());
}

// The K, Ti and Td fields as an operator sees them.
struct PidFields {
  QString K, Ti, Td;
  Colour k_colour, ti_colour, td_colour;
  bool operator==(const PidFields&) const = default;
};
PidFields Pid(Window& w) {
  return {w->KEdit->text(), w->TiEdit->text(), w->TdEdit->text(),
          Text(w->KEdit),   Text(w->TiEdit),   Text(w->TdEdit)};
}

void ExpectNoNonFiniteText(Window& w) {
  const QString all = w->Memo1->toPlainText() + Pid(w).K + Pid(w).Ti + Pid(w).Td;
  EXPECT_FALSE(all.contains("nan", Qt::CaseInsensitive)) << all.toStdString();
  EXPECT_FALSE(all.contains("inf", Qt::CaseInsensitive)) << all.toStdString();
}

// The whole road: step test on the simulated process, proposal, apply, and
// the loop runs stable with the new settings.
TEST(TuningStepTest, SimulatedProcessIsIdentifiedAndTunedStable) {
  Window w;
  w->SimuBox->setChecked(true);
  w.Ticks(300);  // settled at the reference in automatic mode
  const double u_before = w.s().u;
  const double t_press = w.s().t;

  w.Click(w->StartTestButton);
  EXPECT_TRUE(w->ManualBox->isChecked());
  EXPECT_TRUE(w.s().st_running);
  EXPECT_DOUBLE_EQ(w.s().u_man, u_before + 1);
  EXPECT_EQ(w->umanEdit->text(), w->Num(w.s().u_man));
  EXPECT_EQ(BoxLines(w), QStringList({"Click Stop", "steptest", "to finish", "    "}));
  EXPECT_EQ(BoxFace(w), Rgb(128, 0, 128));
  EXPECT_EQ(BoxText(w), Rgb(255, 255, 255));
  EXPECT_EQ(w.s().st_n, 1);
  EXPECT_EQ(w.s().st_data[0].t, t_press);
  EXPECT_EQ(w.s().st_data[0].u, u_before);

  w.Ticks(400);
  EXPECT_EQ(w.s().st_n, 401);
  EXPECT_EQ(w.s().st_data[1].t, t_press);  // entry 1 is stored before the tick advances t
  EXPECT_DOUBLE_EQ(w.s().st_data[1].u, u_before + 1);

  w.Click(w->StopTestButton);
  ASSERT_TRUE(w->messages.empty()) << w->messages[0].toStdString();
  EXPECT_FALSE(w.s().st_running);
  const QStringList lines = BoxLines(w);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith("k0=")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("L=")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("T=")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].startsWith("T63=")) << lines[3].toStdString();
  EXPECT_EQ(BoxFace(w), SystemWindowColour(w));
  EXPECT_EQ(BoxText(w), kBlack);
  // km = 1, T1 = 1 s, T2 = 2 s: gain 1, and dead time plus time constant
  // near the sum of the lags.
  EXPECT_NEAR(w.s().k0, 1, 0.01);
  EXPECT_GT(w.s().L, 0);
  EXPECT_GT(w.s().T, 0);
  EXPECT_NEAR(w.s().L + w.s().T, 3, 0.5);

  // Proposed, not applied.
  const double K = Value(w->KEdit), Ti = Value(w->TiEdit), Td = Value(w->TdEdit);
  EXPECT_EQ(Text(w->KEdit), kRed);
  EXPECT_EQ(Text(w->TiEdit), kRed);
  EXPECT_EQ(Text(w->TdEdit), kRed);
  EXPECT_GT(K, 0);
  EXPECT_GT(Ti, 0);
  EXPECT_GT(Td, 0);
  EXPECT_EQ(w.s().K, 2);
  EXPECT_EQ(w.s().Ti, 2);
  EXPECT_EQ(w.s().Td, 0.5);

  w.Click(w->SetParamButton);
  EXPECT_EQ(w.s().K, K);
  EXPECT_EQ(w.s().Ti, Ti);
  EXPECT_EQ(w.s().Td, Td);
  EXPECT_EQ(Text(w->KEdit), kBlack);

  w->ManualBox->setChecked(false);
  w.Ticks(1500);
  double lo = w.s().y_f, hi = w.s().y_f;
  for (int i = 0; i < 100; ++i) {
    w.Ticks(1);
    lo = std::min(lo, w.s().y_f);
    hi = std::max(hi, w.s().y_f);
  }
  EXPECT_NEAR(lo, w.s().ref, 1e-3);
  EXPECT_NEAR(hi, w.s().ref, 1e-3);
}

// Both presses of a double click come before any tick: one start, one step,
// and the model is the process's (gain 1), not half of it.
TEST(TuningStepTest, ADoubleClickOnStartIsOneStep) {
  Window w;
  w->SimuBox->setChecked(true);
  w.Ticks(300);
  const double u_before = w.s().u;
  w.DoubleClick(w->StartTestButton);
  EXPECT_DOUBLE_EQ(w.s().u_man, u_before + 1);
  EXPECT_EQ(w->umanEdit->text(), w->Num(w.s().u_man));
  EXPECT_EQ(BoxLines(w), QStringList({"Click Stop", "steptest", "to finish", "    "}));
  w.Ticks(400);
  w.Click(w->StopTestButton);
  EXPECT_NEAR(w.s().k0, 1, 0.01);
  EXPECT_TRUE(BoxLines(w)[0].startsWith("k0=")) << BoxLines(w)[0].toStdString();
  EXPECT_FALSE(w->Memo1->toolTip().contains("is not the step")) << w->Memo1->toolTip().toStdString();

  // A record whose change of u is not the step says so where the box explains itself.
  w.Type(w->stepEdit, "0.5");
  w.Click(w->StartTestButton);
  w.s().step = 0.25;
  w.Ticks(400);
  w.Click(w->StopTestButton);
  EXPECT_TRUE(
      w->Memo1->toolTip().contains("the change of u in the record, 0.5 V, is not the step of 0.25 V; k0 is "
                                   "taken from the record's change"))
      << w->Memo1->toolTip().toStdString();
}

TEST(TuningStepTest, StartFromManualAndABadStep) {
  Window w;
  w->ManualBox->setChecked(true);
  w.Type(w->umanEdit, "0.7");
  w.Click(w->uButton);
  w.s().u = 3;  // not taken over: manual mode was on already
  w.Type(w->stepEdit, "-0.5");
  w.Click(w->StartTestButton);
  EXPECT_DOUBLE_EQ(w.s().u_man, 0.2);
  EXPECT_EQ(w.s().step, -0.5);
  EXPECT_EQ(w->umanEdit->text(), "0.2");

  // A start during a test starts over and adds the step once more.
  w.Ticks(3);
  w.Click(w->StartTestButton);
  EXPECT_EQ(w.s().st_n, 1);
  EXPECT_DOUBLE_EQ(w.s().u_man, -0.3);

  // A step that does not parse: the test runs and manual mode is on, but
  // the manual value and the box stay.
  Window b;
  b->Memo1->setPlainText("a\nb\nc\nd");
  b.s().u = 1.5;
  b.Type(b->stepEdit, "x");
  b.Click(b->StartTestButton);
  ASSERT_EQ(b->messages, std::vector<QString>{"'x' is not a valid floating point value"});
  EXPECT_TRUE(b.s().st_running);
  EXPECT_TRUE(b.s().Manual);
  EXPECT_TRUE(b->ManualBox->isChecked());
  EXPECT_EQ(b.s().u_man, 1.5);
  EXPECT_EQ(b.s().step, 1.0);
  EXPECT_EQ(b->Memo1->toPlainText(), "a\nb\nc\nd");
}

TEST(TuningStepTest, FullRecordStopsAndAnalysesAtTheTick) {
  Window w;
  w->SimuBox->setChecked(true);
  w.Click(w->StartTestButton);
  w.Ticks(300);
  // Settled: fill the record with the last entry up to two short of full.
  ControllerState& s = w.s();
  for (int i = s.st_n; i < kStepTestCapacity - 2; ++i) s.st_data[i] = s.st_data[s.st_n - 1];
  s.st_n = kStepTestCapacity - 2;
  w.Ticks(1);
  EXPECT_TRUE(s.st_running);
  EXPECT_EQ(BoxLines(w)[0], "Click Stop");
  w.Ticks(1);
  EXPECT_FALSE(s.st_running);
  EXPECT_EQ(s.st_n, kStepTestCapacity);
  EXPECT_TRUE(BoxLines(w)[0].startsWith("k0=1")) << BoxLines(w)[0].toStdString();
  EXPECT_EQ(Text(w->KEdit), kRed);
  w.Ticks(1);
  EXPECT_EQ(s.st_n, kStepTestCapacity);
}

TEST(TuningAnalysis, KnownResponseGivesTheModelInEitherSeparator) {
  struct Case {
    char sep;
    QStringList lines;
  } const cases[] = {
      {'.', {"k0=2", "L=1.055", "T=1.996", "T63=2.867"}},
      {',', {"k0=2", "L=1,055", "T=1,996", "T63=2,867"}},
  };
  for (const Case& c : cases) {
    Window w(c.sep);
    FirstOrderRecord(w.s());
    w.Click(w->StopTestButton);
    ASSERT_TRUE(w->messages.empty()) << w->messages[0].toStdString();
    EXPECT_EQ(BoxLines(w), c.lines);
    EXPECT_NEAR(w.s().k0, 2, 1e-3);
    EXPECT_NEAR(w.s().T, 1.996, 1e-3);
    EXPECT_NEAR(w.s().L, 1.055, 1e-3);
    EXPECT_EQ(Text(w->KEdit), kRed);
    EXPECT_GT(Value(w->KEdit, c.sep), 0);
  }

  // Again on the same record: the same model; a new lev1 moves T and L only.
  Window w;
  FirstOrderRecord(w.s());
  w.Click(w->StopTestButton);
  const double k0 = w.s().k0, L = w.s().L, T = w.s().T;
  w.Click(w->StopTestButton);
  EXPECT_EQ(w.s().k0, k0);
  EXPECT_EQ(w.s().L, L);
  w.Type(w->lev1Edit, "0.2");
  w.Click(w->StopTestButton);
  EXPECT_EQ(w.s().lev1, 0.2);
  EXPECT_EQ(w.s().k0, k0);
  EXPECT_NE(w.s().T, T);
  EXPECT_NE(w.s().L, L);
}

TEST(TuningAnalysis, NoRecordAndDegenerateRecordsChangeNothing) {
  struct Case {
    const char* what;
    int n;             // entries of the first-order record
    bool flat;         // y does not move
    const char* line;  // first line of the box
    Colour face;
  } const cases[] = {
      {"nothing recorded", 0, false, "Must Start", Rgb(128, 0, 0)},
      {"two entries", 2, false, "Too few", Rgb(128, 0, 0)},
      {"flat response", 400, true, "y did not", Rgb(128, 0, 0)},
  };
  for (const Case& c : cases) {
    Window w;
    FirstOrderRecord(w.s(), c.n);
    if (c.flat) {
      for (int i = 0; i < c.n; ++i) w.s().st_data[i].y = 0.5;
    }
    w.s().k0 = 5, w.s().L = 6, w.s().T = 7;
    const PidFields before = Pid(w);
    w.Click(w->StopTestButton);
    EXPECT_EQ(BoxLines(w)[0], c.line) << c.what;
    EXPECT_EQ(BoxFace(w), c.face) << c.what;
    EXPECT_EQ(BoxText(w), Rgb(255, 255, 0)) << c.what;
    EXPECT_EQ(BoxLines(w).size(), 4) << c.what;
    EXPECT_EQ(w.s().k0, 5) << c.what;
    EXPECT_EQ(w.s().L, 6) << c.what;
    EXPECT_EQ(w.s().T, 7) << c.what;
    EXPECT_EQ(Pid(w), before) << c.what;
    ExpectNoNonFiniteText(w);
  }
  Window w;
  EXPECT_EQ(BoxLines(w).size(), 4);
  w.Click(w->StopTestButton);
  EXPECT_EQ(BoxLines(w), QStringList({"Must Start", "steptest", "first!", "   "}));
}

TEST(TuningAnalysis, AFieldThatDoesNotParseStopsTheAnalysisThere) {
  struct Case {
    QLineEdit* TForm1::*field;
    bool lev1_stored;  // lev1Edit holds 0.2; stored before the failing field
    bool k0_T_replaced;
  } const cases[] = {
      {&TForm1::lev1Edit, false, false},
      {&TForm1::lev2Edit, true, false},
      {&TForm1::c_h_Edit, true, true},
  };
  for (const Case& c : cases) {
    Window w;
    QLineEdit* field = w.form.get()->*c.field;
    const std::string name = field->objectName().toStdString();
    FirstOrderRecord(w.s());
    w.s().st_running = true;
    w.Type(w->lev1Edit, "0.2");
    w.Type(field, "x");
    w->Memo1->setPlainText("a\nb\nc\nd");
    w.s().k0 = 5, w.s().L = 6, w.s().T = 7;
    const PidFields before = Pid(w);
    w.Click(w->StopTestButton);
    EXPECT_EQ(w->messages, std::vector<QString>{"'x' is not a valid floating point value"}) << name;
    EXPECT_FALSE(w.s().st_running) << name;
    EXPECT_EQ(w->Memo1->toPlainText(), "a\nb\nc\nd") << name;
    EXPECT_EQ(BoxFace(w), SystemWindowColour(w)) << name;
    EXPECT_EQ(BoxText(w), kBlack) << name;
    EXPECT_EQ(w.s().lev1, c.lev1_stored ? 0.2 : 0.3) << name;
    EXPECT_EQ(w.s().k0 != 5, c.k0_T_replaced) << name;
    EXPECT_EQ(w.s().T != 7, c.k0_T_replaced) << name;
    EXPECT_EQ(w.s().L, 6) << name;
    EXPECT_EQ(Pid(w), before) << name;
  }
}

// The tuning rule on a given model, with the model and the record set as an
// analysis would leave them.
struct Tuned : Window {
  explicit Tuned(double k0, double L, double T) {
    form->State().k0 = k0, form->State().L = L, form->State().T = T;
    form->State().st_n = 1;
  }
};

TEST(TuningRuleWindow, ApproximationModesAndTheirCaption) {
  struct Case {
    const char* caption;
    double K, Ti, Td;
  } const cases[] = {
      {"", 0.745, 1.197, 0.181},
      {"1", 0.923, 1.297, 0.196},
      {"2", 0.901, 1.286, 0.194},
      {"0", 0.745, 1.197, 0.181},
  };
  Tuned w(1, 1, 1);
  bool first = true;
  for (const Case& c : cases) {
    if (!first) w.Click(w->Kc_appr_Button);
    first = false;
    EXPECT_EQ(w->Kc_appr_Button->text(), c.caption);
    w.Click(w->ReCalcButton);
    EXPECT_NEAR(Value(w->KEdit), c.K, 5e-4) << c.caption;
    EXPECT_NEAR(Value(w->TiEdit), c.Ti, 5e-4) << c.caption;
    EXPECT_NEAR(Value(w->TdEdit), c.Td, 5e-4) << c.caption;
    EXPECT_EQ(Text(w->KEdit), kRed);
  }
  EXPECT_TRUE(w->messages.empty());
}

TEST(TuningRuleWindow, FactorsTakeEffectAsTheirFieldsSay) {
  Tuned w(1, 1, 1);
  w.Click(w->ReCalcButton);
  const double Td = Value(w->TdEdit);

  // a_d without "aed" plays no part; after "aed" Td follows in proportion.
  w.Type(w->a_d_Edit, "0.6");
  w.Click(w->ReCalcButton);
  EXPECT_EQ(Value(w->TdEdit), Td);
  w.Click(w->aed_Button);
  EXPECT_EQ(w.s().a_d, 0.6);
  EXPECT_EQ(Text(w->a_d_Edit), kBlack);
  w.Click(w->ReCalcButton);
  EXPECT_NEAR(Value(w->TdEdit), 2 * Td, 1e-12);

  // "auto": a_load from f_aggr, shown in its field.
  w.Type(w->f_aggr_Edit, "0.1");
  EXPECT_EQ(Text(w->f_aggr_Edit), kRed);
  w.Click(w->f_aggr_Button);
  EXPECT_EQ(Text(w->f_aggr_Edit), kBlack);
  w.Type(w->a_d_Edit, "0.3");
  w.Click(w->aed_Button);
  w->auto_a_loadCheckBox->setChecked(true);
  w.Type(w->c_K_Edit, "0.4");
  w.Click(w->ReCalcButton);
  EXPECT_EQ(w->a_load_Edit->text(), w->Num(0.1 / 1.1));
  for (QLineEdit* f : {w->a_load_Edit, w->c_K_Edit, w->sigEdit}) EXPECT_EQ(Text(f), kBlack);
  EXPECT_NEAR(Value(w->TiEdit), 1.173, 5e-4);
  EXPECT_NEAR(Value(w->TdEdit), 0.177, 5e-4);

  // With sig = 0, Ti = L + T.
  w.Type(w->sigEdit, "0");
  w.Click(w->ReCalcButton);
  EXPECT_EQ(Value(w->TiEdit), 2);

  // "aed" stops at an e_d that does not parse, a_d applied.
  w.Type(w->a_d_Edit, "0.5");
  w.Type(w->e_d_Edit, "y");
  w.Click(w->aed_Button);
  EXPECT_EQ(w->messages, std::vector<QString>{"'y' is not a valid floating point value"});
  EXPECT_EQ(w.s().a_d, 0.5);
  EXPECT_EQ(w.s().e_d, 0.7);
  EXPECT_EQ(Text(w->e_d_Edit), kRed);
}

TEST(TuningRuleWindow, RefusalsLeaveTheProposalAlone) {
  // "Recalculate" without a finished test.
  for (bool running : {false, true}) {
    Window w;
    if (running) w.Click(w->StartTestButton);
    const PidFields before = Pid(w);
    w.Click(w->ReCalcButton);
    EXPECT_EQ(BoxLines(w), QStringList({"Finish", "steptest", "first!", "    "}));
    EXPECT_EQ(BoxFace(w), kBlack);
    EXPECT_EQ(BoxText(w), Rgb(255, 255, 0));
    EXPECT_EQ(Pid(w), before);
  }

  struct Case {
    const char* what;
    double k0, L, T;
    const char* c_K;
    const char* line;
  } const cases[] = {
      {"no model yet (a refused analysis)", 0, 0, 0, "0.4", "No model"},
      {"zero dead time", 1, 0, 1, "0.4", "L is 0:"},
      {"zero loop gain", 1, 1, 1, "0", "Loop gain"},
  };
  for (const Case& c : cases) {
    Tuned w(c.k0, c.L, c.T);
    w.Type(w->c_K_Edit, c.c_K);
    const PidFields before = Pid(w);
    w.Click(w->ReCalcButton);
    EXPECT_EQ(BoxLines(w)[0], c.line) << c.what;
    EXPECT_EQ(Pid(w), before) << c.what;
    EXPECT_TRUE(w->messages.empty()) << c.what;
    ExpectNoNonFiniteText(w);
  }

  // A field after c_K that does not parse stops the rule there, with c_K
  // already stored and no field turned black.
  for (QLineEdit* TForm1::*field : {&TForm1::sigEdit, &TForm1::a_load_Edit}) {
    Tuned w(1, 1, 1);
    w.Type(w->c_K_Edit, "0.5");
    w.Type(w.form.get()->*field, "0,5");  // a comma where the point is in force
    const PidFields before = Pid(w);
    w.Click(w->ReCalcButton);
    EXPECT_EQ(w->messages, std::vector<QString>{"'0,5' is not a valid floating point value"});
    EXPECT_EQ(w.s().c_K, 0.5);
    EXPECT_EQ(Pid(w), before);
    EXPECT_EQ(Text(w->c_K_Edit), kRed);
  }
}

TEST(TuningDesign, Approx2ShowsTheApproximationAndProposes) {
  Tuned w(1, 1, 1);
  w.Click(w->StartTestButton);  // purple box; Approx2 keeps its colours
  w.s().st_running = false;
  w.Type(w->wnEdit, "1");
  w.Click(w->Approx2_Button);
  EXPECT_EQ(BoxLines(w), QStringList({"k0=1", "Tp=2", "a2=1.5", "    "}));
  EXPECT_EQ(BoxFace(w), Rgb(128, 0, 128));
  EXPECT_EQ(w->KEdit->text(), "3.5");
  EXPECT_NEAR(Value(w->TiEdit), 7.0 / 3, 1e-14);
  EXPECT_NEAR(Value(w->TdEdit), 5.0 / 7, 1e-14);
  EXPECT_EQ(Text(w->TiEdit), kRed);
  EXPECT_EQ(Text(w->wnEdit), kBlack);
  EXPECT_EQ(w.s().K, 2);

  w.Type(w->b_l_Edit, "2");
  w.Click(w->Approx2_Button);
  EXPECT_EQ(w->KEdit->text(), "3.5");
  EXPECT_NEAR(Value(w->TiEdit), 14.0 / 3, 1e-14);
  EXPECT_NEAR(Value(w->TdEdit), 10.0 / 7, 1e-14);

  // A design field that does not parse: the approximation is shown, the
  // proposal stays, and the design fields keep their colours.
  w.Type(w->b_l_Edit, "1");
  w.Type(w->zEdit, "z");
  w->Memo1->setPlainText("");
  const PidFields before = Pid(w);
  w.Click(w->Approx2_Button);
  EXPECT_EQ(w->messages, std::vector<QString>{"'z' is not a valid floating point value"});
  EXPECT_EQ(BoxLines(w)[2], "a2=1.5");
  EXPECT_EQ(Pid(w), before);
  EXPECT_EQ(Text(w->zEdit), kRed);

  // Without a model: a refusal, and the design fields are not even read.
  Window none;
  none.Type(none->wnEdit, "q");
  const PidFields none_before = Pid(none);
  none.Click(none->Approx2_Button);
  EXPECT_TRUE(none->messages.empty());
  EXPECT_EQ(BoxLines(none)[0], "No model");
  EXPECT_EQ(Pid(none), none_before);
}

TEST(TuningDesign, CalcParDesignsForTheAppliedSimulatedProcess) {
  Window w;
  w.Type(w->kmEdit, "3");  // pending, not applied: plays no part
  w.Type(w->wnEdit, "1");
  w.Click(w->CalcParamButton);
  EXPECT_EQ(w->KEdit->text(), "5");
  EXPECT_EQ(w->TiEdit->text(), "2.5");
  EXPECT_EQ(w->TdEdit->text(), "0.6");
  for (QLineEdit* f : {w->KEdit, w->TiEdit, w->TdEdit}) EXPECT_EQ(Text(f), kRed);
  for (QLineEdit* f : {w->wnEdit, w->zEdit, w->alfaEdit}) EXPECT_EQ(Text(f), kBlack);
  EXPECT_EQ(w.s().K, 2);
  EXPECT_EQ(w.s().Ti, 2);
  EXPECT_EQ(w.s().Td, 0.5);

  // Applied, then proposed again with the same texts: red again.
  w.Click(w->SetParamButton);
  EXPECT_EQ(Text(w->KEdit), kBlack);
  w.Click(w->CalcParamButton);
  EXPECT_EQ(Text(w->KEdit), kRed);
  EXPECT_EQ(Text(w->TdEdit), kRed);

  // A slow design gives a negative K, shown as computed.
  w.Type(w->wnEdit, "0.1");
  w.Click(w->CalcParamButton);
  EXPECT_LT(Value(w->KEdit), 0);

  struct Case {
    QLineEdit* TForm1::*field;
    const char* text;
    const char* message;  // empty: refused in the box
  } const cases[] = {
      {&TForm1::zEdit, "z", "'z' is not a valid floating point value"},
      {&TForm1::alfaEdit, "", "'' is not a valid floating point value"},
      {&TForm1::wnEdit, "0", ""},
      {&TForm1::alfaEdit, "0", ""},
  };
  for (const Case& c : cases) {
    Window b;
    b.Type(b->wnEdit, "2");
    b.Type(b.form.get()->*c.field, c.text);
    const PidFields before = Pid(b);
    b.Click(b->CalcParamButton);
    EXPECT_EQ(Pid(b), before) << c.text;
    ExpectNoNonFiniteText(b);
    if (*c.message) {
      EXPECT_EQ(b->messages, std::vector<QString>{c.message});
      EXPECT_EQ(Text(b->wnEdit), kRed);  // nothing recoloured before all three are read
    } else {
      EXPECT_TRUE(b->messages.empty());
      EXPECT_EQ(BoxText(b), Rgb(255, 255, 0)) << c.text;
    }
  }
}

TEST(TuningTref, SettingRuleAndFieldColours) {
  struct Case {
    const char *tref, *tnum;
    double Tref, Tnum;
    const char *tref_shown, *tnum_shown;
    bool message;
  } const cases[] = {
      {"-1", "5", 0, 0, "0", "0", false},
      {"2", "0.5", 2, 0.5, "2", "0.5", false},
      {"2", "-3", 2, 0, "2", "0", false},
      {"0", "abc", 0, 0, "0", "0", false},      // Tnum is not read while the filter is off
      {"2", "abc", 2, 0.25, "2", "abc", true},  // Tref stays applied and shown
      {"x", "1", 1, 0.25, "x", "1", true},      // nothing changes
  };
  for (const Case& c : cases) {
    Window w;
    w.s().Tref = 1;
    w.s().Tnum = 0.25;
    w.Type(w->TrefEdit, c.tref);
    w.Type(w->TnumEdit, c.tnum);
    w.Click(w->TrefButton);
    EXPECT_EQ(w.s().Tref, c.Tref) << c.tref << " " << c.tnum;
    EXPECT_EQ(w.s().Tnum, c.Tnum) << c.tref << " " << c.tnum;
    EXPECT_EQ(w->TrefEdit->text(), c.tref_shown);
    EXPECT_EQ(w->TnumEdit->text(), c.tnum_shown);
    EXPECT_EQ(w->messages.size(), c.message ? 1u : 0u);
    const bool tref_read = std::string(c.tref) != "x";
    EXPECT_EQ(Text(w->TrefEdit), tref_read ? kBlack : kRed);
    EXPECT_EQ(Text(w->TnumEdit), c.message ? kRed : kBlack);
  }
}

TEST(TuningFile, SaveAndLoadRoundTrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath("st.txt");

  // Nothing to save: the box says so and no dialog opens.
  Window empty;
  empty.Click(empty->SaveStepTestButton);
  EXPECT_EQ(BoxLines(empty), QStringList({"Must have", "steptest", "first!", "   "}));
  EXPECT_EQ(BoxFace(empty), Rgb(0, 0, 128));
  EXPECT_EQ(BoxText(empty), Rgb(255, 255, 0));
  EXPECT_TRUE(empty->dialogs_asked.empty());

  Window a(',');
  a.s().st_data[0] = {10, 0.5, 1};
  a.s().st_data[1] = {10, 0.5, 2};
  a.s().st_n = 2;
  a->file_answers = {path};
  a.Click(a->SaveStepTestButton);
  EXPECT_EQ(a->dialogs_asked, std::vector{TForm1::FileDialog::SaveDialog2});
  EXPECT_EQ(Read(path), "10 0,5 1 \n10 0,5 2 \n");

  // A recorded response survives the file to 15 significant digits.
  Window b;
  FirstOrderRecord(b.s());
  for (int i = 0; i < 400; ++i) b.s().st_data[i].y += 1.0 / 3;
  b->file_answers = {path};
  b.Click(b->SaveStepTestButton);
  b.Click(b->StopTestButton);

  Window c;
  c.s().st_running = true;  // a load ends a running test with its analysis
  c->file_answers = {path};
  c.Click(c->LoadStepTestButton);
  EXPECT_EQ(c->dialogs_asked, std::vector{TForm1::FileDialog::OpenDialog2});
  ASSERT_TRUE(c->messages.empty()) << c->messages[0].toStdString();
  EXPECT_FALSE(c.s().st_running);
  ASSERT_EQ(c.s().st_n, 400);
  for (int i = 0; i < 400; ++i) {
    // 15 significant digits of values below 100.
    EXPECT_NEAR(c.s().st_data[i].t, b.s().st_data[i].t, 1e-12);
    EXPECT_NEAR(c.s().st_data[i].y, b.s().st_data[i].y, 1e-13);
    EXPECT_EQ(c.s().st_data[i].u, b.s().st_data[i].u);
  }
  EXPECT_NEAR(c.s().k0, b.s().k0, 1e-13);
  EXPECT_NEAR(c.s().L, b.s().L, 1e-12);
  EXPECT_NEAR(c.s().T, b.s().T, 1e-12);
  EXPECT_EQ(BoxLines(c), BoxLines(b));
  EXPECT_EQ(Text(c->KEdit), kRed);

  // Cancelled dialogs change nothing.
  c.Click(c->LoadStepTestButton);
  c.Click(c->SaveStepTestButton);
  EXPECT_EQ(c.s().st_n, 400);
  EXPECT_TRUE(c->messages.empty());
}

// A response recorded elsewhere, on a desktop with the decimal comma, with
// 20 samples before the step (gain 2, dead time 1 s, time constant 5 s):
// analysed from the step, with the box's four lines as always and the note
// in the box's tooltip and the picture's title.
TEST(TuningFile, AFileFromElsewhereIsAnalysedFromItsStep) {
  QTemporaryDir dir;
  const QString path = dir.filePath("elsewhere.txt");
  std::string text;
  for (int i = 0; i < 420; ++i) {
    const double t = 0.1 * i;
    text += FormatStepTestLine({t, t <= 3 ? 0 : 2 * (1 - std::exp(-(t - 3) / 5)), i < 20 ? 0.0 : 1.0}, ',');
  }
  Write(path, QByteArray::fromStdString(text));

  Window w('.');
  const QString plain_tip = w->Memo1->toolTip();
  w->file_answers = {path};
  w.Click(w->LoadStepTestButton);
  ASSERT_TRUE(w->messages.empty()) << w->messages[0].toStdString();
  EXPECT_NEAR(w.s().L, 1.1, 0.1);  // not 3: the 2 s before the step are no dead time
  EXPECT_NEAR(w.s().T, 5, 0.1);
  const QStringList lines = BoxLines(w);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[1].startsWith("L=1.")) << lines[1].toStdString();
  EXPECT_EQ(BoxFace(w), SystemWindowColour(w));
  EXPECT_EQ(w->Memo1->toolTip(), plain_tip + "\nstep found at t = 2 s; 19 samples before it ignored");
  w->ShowStepTestAction->trigger();
  EXPECT_NEAR(w->StepTestDlg->Plot->Picture().t0, 2, 1e-9);  // where the bracket of L starts

  // A record that starts at the step takes the plain tooltip back.
  FirstOrderRecord(w.s());
  w.Click(w->StopTestButton);
  EXPECT_EQ(w->Memo1->toolTip(), plain_tip);
}

// A data log loads by its t, y and u columns, and the tooltip says so; a file
// whose times run back is refused with its line, and the record stays.
TEST(TuningFile, ADataLogLoadsByItsColumnsAndANonRecordIsRefused) {
  QTemporaryDir dir;
  const QString log = dir.filePath("log.txt");
  std::string text;
  for (int i = 0; i < 420; ++i) {
    const double t = 0.1 * i;
    const double y = t <= 3 ? 0 : 2 * (1 - std::exp(-(t - 3) / 5));
    text += FormatReal(t, '.') + "  " + FormatReal(y, '.') + (i < 20 ? "  0" : "  1") + "  0  1  0  0\n";
  }
  Write(log, QByteArray::fromStdString(text));
  const QString back = dir.filePath("back.txt");
  Write(back, "0 0 0\n0.1 0 1\n0.2 0.1 1\n0.1 0.2 1\n");

  Window w;
  w->file_answers = {log};
  w.Click(w->LoadStepTestButton);
  ASSERT_TRUE(w->messages.empty()) << w->messages[0].toStdString();
  EXPECT_EQ(w.s().st_n, 420);
  EXPECT_NEAR(w.s().k0, 2, 0.01);
  EXPECT_NEAR(w.s().L, 1.1, 0.1);
  EXPECT_TRUE(w->Memo1->toolTip().contains("read as a data log of 7 columns: its t, y and u columns taken"))
      << w->Memo1->toolTip().toStdString();

  w->file_answers = {back};
  w.Click(w->LoadStepTestButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_TRUE(w->messages[0].startsWith("not a step-test record: line 4: t = 0.1 after 0.2"))
      << w->messages[0].toStdString();
  EXPECT_EQ(w.s().st_n, 420);
}

TEST(TuningFile, LoadFailures) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.txt");
  Write(bad, "0 0 0\n0 0 1\n0.1 zz 1\n");
  const QString empty = dir.filePath("empty.txt");
  Write(empty, "");

  Window w;
  FirstOrderRecord(w.s(), 50);
  w->Memo1->setPlainText("a\nb\nc\nd");
  w->file_answers = {dir.filePath("missing.txt")};
  w.Click(w->LoadStepTestButton);
  EXPECT_EQ(w->messages, std::vector<QString>{"The file could not be opened"});
  EXPECT_EQ(w.s().st_n, 50);

  w->messages.clear();
  w->file_answers = {bad};
  w.Click(w->LoadStepTestButton);
  EXPECT_EQ(w->messages, std::vector<QString>{"'zz' is not a valid floating point value"});
  EXPECT_EQ(w.s().st_n, 2);
  EXPECT_EQ(w->Memo1->toPlainText(), "a\nb\nc\nd");  // no analysis

  // An empty file during a test: "Must Start", and the test goes on.
  w->messages.clear();
  w.s().st_running = true;
  w->file_answers = {empty};
  w.Click(w->LoadStepTestButton);
  EXPECT_TRUE(w->messages.empty());
  EXPECT_EQ(BoxLines(w)[0], "Must Start");
  EXPECT_TRUE(w.s().st_running);
  w.Ticks(1);
  EXPECT_EQ(w.s().st_n, 1);

  // The save cannot create its file.
  w->file_answers = {dir.filePath("no/such/dir/st.txt")};
  w.Click(w->SaveStepTestButton);
  EXPECT_EQ(w->messages, std::vector<QString>{"The file could not be opened"});
}

TEST(TuningFile, MoreThanTenThousandEntriesLoadTheFirstAndSaySo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("long.txt");
  std::string text;
  for (int i = 0; i < kStepTestCapacity + 5; ++i) text += FormatStepTestLine(FirstOrderEntry(i), '.');
  Write(path, QByteArray::fromStdString(text));

  Window w;
  w->file_answers = {path};
  w.Click(w->LoadStepTestButton);
  EXPECT_EQ(w->messages, std::vector<QString>{kStepTestLeftOutMessage});
  EXPECT_EQ(w.s().st_n, kStepTestCapacity);
  EXPECT_NEAR(w.s().st_data[kStepTestCapacity - 1].t, FirstOrderEntry(kStepTestCapacity - 1).t, 1e-10);
  EXPECT_EQ(BoxLines(w)[0], "k0=2");
  EXPECT_EQ(Text(w->KEdit), kRed);
}

}  // namespace
