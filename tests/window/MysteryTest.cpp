// A teacher's process file in the window: "Load process…" runs the loop on
// it with every text of the window silent about its settings, the exercise
// (step test, identification, rules) works on y and u as usual, "Unload
// process" returns to the open process, and a parameter set saved meanwhile
// names the file and brings it back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cmath>
#include <set>

#include "WindowFixture.h"
#include "files/ProcessFile.h"
#include "ui/IdentifyDialog.h"
#include "ui/ProcessKindDialog.h"
#include "ui/RulesDialog.h"

using namespace pidlab;

namespace {

// Distinctive settings, given to more digits than the identification shows
// (four significant), so that a finding never reads as the answer itself.
const ProcessSettings kExercise{1.3717, 4.2139, 0.7283, 0.6173, 0.012347};

class MysteryForm : public TestForm {
 public:
  MysteryForm(std::unique_ptr<Board> board, const ProgramVariant& v) : TestForm(std::move(board), v) {
    judge_refresh_ms_ = 0;
  }
  std::deque<QString> image_answers;
  QString AskImageFileName(const QString&, const QString&, const QString& = QString()) override {
    if (image_answers.empty()) return QString();
    QString name = image_answers.front();
    image_answers.pop_front();
    return name;
  }
};

struct MysteryWindow {
  QTemporaryDir dir;
  std::unique_ptr<MysteryForm> form;
  explicit MysteryWindow(char sep = '.') {
    ProgramVariant v = VariantForBoard("VM110");
    v.decimal_sep = sep;
    form = std::make_unique<MysteryForm>(std::make_unique<FakeBoard>(), v);
    form->Timer1->HoldSchedule(true);
    form->Timer2->stop();
    form->PID_Bar->stop();
    form->show();
  }
  MysteryForm* operator->() { return form.get(); }
  ControllerState& s() { return form->State(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->Timer1Timer();
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  QString Path(const char* name) { return dir.filePath(name); }
  QString WriteFile(const char* name, const std::string& text) {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return Path(name);
  }
  QString ReadFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
  }
  void LoadProcess(const QString& path) {
    form->file_answers.push_back(path);
    form->LoadProcessAction->trigger();
  }
  QList<QLineEdit*> Fields() {
    return {form->kmEdit, form->T1Edit, form->T2Edit, form->tauEdit, form->SigmaEdit};
  }
  QList<QWidget*> Buttons() {
    return {form->kmButton,    form->T1Button,         form->T2Button, form->tauButton,
            form->SigmaButton, form->SetProcParButton, form->SimuBox,  form->ProcessKindButton};
  }
};

// Every text a widget shows or offers: its own, its tooltip, its items.
QStringList TextsOf(const QWidget* w) {
  QStringList out{w->toolTip(), w->windowTitle()};
  if (auto* e = qobject_cast<const QLineEdit*>(w)) out << e->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) out << l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) out << b->text();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) out << p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) out << t->toPlainText();
  if (auto* c = qobject_cast<const QComboBox*>(w))
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  if (auto* list = qobject_cast<const QListWidget*>(w))
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text() << list->item(i)->toolTip();
  if (auto* table = qobject_cast<const QTableWidget*>(w)) {
    for (int r = 0; r < table->rowCount(); ++r)
      for (int c = 0; c < table->columnCount(); ++c)
        if (table->item(r, c))
          out << table->item(r, c)->text() + QString(" @%1,%2 ").arg(r).arg(c) +
                     table->horizontalHeaderItem(c)->text()
              << table->item(r, c)->toolTip();
    for (int c = 0; c < table->columnCount(); ++c)
      if (table->horizontalHeaderItem(c)) out << table->horizontalHeaderItem(c)->text();
  }
  return out;
}

// The settings as a number text would show them: as stored, and rounded to
// four and three significant digits, with either separator.
std::set<QString> Forms(const ProcessSettings& p, bool rounded) {
  std::set<QString> forms;
  for (const double v : {p.km, p.T1, p.T2, p.tau, p.sigma}) {
    for (const char sep : {'.', ','}) {
      forms.insert(QString::fromStdString(FormatReal(v, sep)));
      if (!rounded) continue;
      forms.insert(QString::fromStdString(FormatGeneral(v, 4, sep)));
      forms.insert(QString::fromStdString(FormatGeneral(v, 3, sep)));
    }
  }
  return forms;
}

// The number tokens of a text that read as one of the forms.
QStringList Leaks(const QString& text, const std::set<QString>& forms) {
  static const QRegularExpression number(R"([-+]?(\d+([.,]\d+)?|[.,]\d+)([eE][-+]?\d+)?)");
  QStringList found;
  for (auto it = number.globalMatch(text); it.hasNext();) {
    const QString token = it.next().captured(0);
    QString bare = token;
    if (bare.startsWith('+') || bare.startsWith('-')) bare.remove(0, 1);
    if (forms.count(bare)) found << token;
  }
  return found;
}

}  // namespace

TEST(MysteryProcess, NoTextOfTheWindowShowsTheSettingsAndIdentificationFindsThem) {
  MysteryWindow w;
  const QString process = w.WriteFile("lab3.process", FormatProcessFile(kExercise));
  // In the pop-up beside the other file commands.
  ASSERT_NE(w->ProcessMenu, nullptr);
  EXPECT_EQ(w->ProcessMenu->actions().value(0)->text(), "Load process…");
  EXPECT_EQ(w->ProcessMenu->actions().value(1)->text(), "Unload process");
  EXPECT_FALSE(w->UnloadProcessAction->isEnabled());
  for (QWidget* control : std::initializer_list<QWidget*>{w->LoadParButton, w->SaveParButton, w->SimuBox})
    EXPECT_EQ(control->contextMenuPolicy(), Qt::CustomContextMenu);

  w.LoadProcess(process);
  ASSERT_TRUE(w->messages.empty()) << w->messages.front().toStdString();
  EXPECT_EQ(w->dialogs_asked.back(), TForm1::FileDialog::OpenProcess);
  EXPECT_EQ(w->LoadedProcessFile(), process);
  EXPECT_TRUE(w->UnloadProcessAction->isEnabled());
  // The loop runs on the file's settings, through the fields' rules.
  EXPECT_TRUE(w.s().Simulation);
  EXPECT_TRUE(w.s().process_hidden);
  EXPECT_EQ(w.s().km, kExercise.km);
  EXPECT_EQ(w.s().T1, kExercise.T1);
  EXPECT_EQ(w.s().T2, kExercise.T2);
  EXPECT_EQ(w.s().tau, kExercise.tau);
  EXPECT_EQ(w.s().sigma, kExercise.sigma);
  for (QLineEdit* field : w.Fields()) {
    EXPECT_EQ(field->text(), "hidden") << field->objectName().toStdString();
    EXPECT_TRUE(field->isReadOnly());
  }
  for (QWidget* control : w.Buttons())
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(w->SimuBox->isChecked());
  // Enter in a hidden field presses a button that is off: nothing is read.
  QTest::keyClick(w->kmEdit, Qt::Key_Return);
  EXPECT_TRUE(w->messages.empty());
  EXPECT_EQ(w.s().km, kExercise.km);
  // A new h writes the dead time's field: it stays hidden.
  w->hEdit->setText("0.1");
  w.Click(w->hButton);
  EXPECT_EQ(w->tauEdit->text(), "hidden");

  // The exercise: a step test, logged, with identification on it.
  w.s().noise_seed = 20261217;  // the same noise on every run
  w->file_answers.push_back(w.Path("log.txt"));
  w.Click(w->StartLogButton);
  w.Ticks(1500);  // the loop at rest on the slower process before the step
  w.Click(w->StartTestButton);
  w.Ticks(500);
  w.Click(w->StopTestButton);
  w.Click(w->StartLogButton);
  ASSERT_TRUE(w->messages.empty()) << w->messages.front().toStdString();

  w->IdentifyAction->trigger();
  IdentifyDialog* d = w->IdentifyDlg;
  ASSERT_NE(d, nullptr);
  d->SourceBox->setCurrentIndex(int(IdentifySource::StepTest));
  d->ModelBox->setCurrentIndex(2);  // SOPDT
  QTest::mouseClick(d->FitButton, Qt::LeftButton);
  ASSERT_TRUE(d->Result().has_value()) << d->Text->toPlainText().toStdString();
  const IdentifiedModel& m = d->Result()->model;
  EXPECT_NEAR(m.k.value, kExercise.km, 0.03 * kExercise.km)
      << d->Text->toPlainText().toStdString() << w->Memo1->toPlainText().toStdString();
  EXPECT_NEAR(m.T1.value + m.T2.value, kExercise.T1 + kExercise.T2, 0.05 * (kExercise.T1 + kExercise.T2));
  EXPECT_NEAR(m.tau.value, kExercise.tau, w.s().h / 2);
  QTest::mouseClick(d->UseButton, Qt::LeftButton);
  w->CompareRulesAction->trigger();
  ASSERT_NE(w->RulesDlg, nullptr);
  EXPECT_GT(w->RulesDlg->Table->rowCount(), 0);
  w->ShowStepTestAction->trigger();

  // Everything a user can open or save.
  std::vector<std::pair<QString, QString>> files;  // what, text
  w->file_answers.push_back(w.Path("pars.txt"));
  w.Click(w->SaveParButton);
  files.emplace_back("Save Pars", w.ReadFile(w.Path("pars.txt")));
  w->file_answers.push_back(w.Path("steptest.txt"));
  w.Click(w->SaveStepTestButton);
  files.emplace_back("Save ST", w.ReadFile(w.Path("steptest.txt")));
  files.emplace_back("log", w.ReadFile(w.Path("log.txt")));
  w->image_answers = {w.Path("chart.svg")};
  w->SaveChartSvgAction->trigger();
  files.emplace_back("chart figure", w.ReadFile(w.Path("chart.svg")));
  files.emplace_back("About", w->AboutText());
  ASSERT_TRUE(w->messages.empty()) << w->messages.front().toStdString();
  EXPECT_TRUE(files[3].second.contains("process hidden"));

  const std::set<QString> all = Forms(kExercise, true), exact = Forms(kExercise, false);
  for (const auto& [what, text] : files) EXPECT_EQ(Leaks(text, all), QStringList()) << what.toStdString();
  int widgets = 0;
  for (const QWidget* widget : w->findChildren<QWidget*>()) {
    // The identification, the step-test box and the rules show what the
    // student found, and the read-outs y and u in two decimals: a finding
    // may round as the answer does, the answer itself never shows.
    const bool findings =
        widget->window() != w.form.get() || widget == w->Memo1 || widget == w->yEdit || widget == w->uEdit;
    for (const QString& text : TextsOf(widget)) {
      EXPECT_EQ(Leaks(text, findings ? exact : all), QStringList())
          << widget->metaObject()->className() << " in " << widget->window()->objectName().toStdString()
          << " " << (widget->parentWidget() ? widget->parentWidget()->metaObject()->className() : "") << " "
          << widget->objectName().toStdString() << ": " << text.toStdString();
    }
    ++widgets;
  }
  EXPECT_GT(widgets, 150);
  for (const QAction* a : w->findChildren<QAction*>()) EXPECT_EQ(Leaks(a->text(), all), QStringList());
  // The file names the process file, not its values.
  EXPECT_TRUE(files[0].second.contains("process_file " + process)) << files[0].second.toStdString();
}

TEST(MysteryProcess, UnloadReturnsToTheProcessOpenBefore) {
  struct Case {
    bool simulation;
  } const cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    MysteryWindow w(',');
    w->kmEdit->setText("2,5");
    w->T1Edit->setText("3");
    w->T2Edit->setText("0,5");
    w->tauEdit->setText("0,2");
    w.Click(w->SetProcParButton);
    w->SigmaEdit->setText("0,01");
    w.Click(w->SigmaButton);
    w->SimuBox->setChecked(c.simulation);
    const QString process = w.WriteFile("a.process", FormatProcessFile(kExercise));
    w.LoadProcess(process);
    // A second file replaces the first; Unload still returns to the open one.
    w.LoadProcess(w.WriteFile("b.process", FormatProcessFile({2, 2, 2, 1, 0})));
    EXPECT_EQ(w.s().km, 2);
    w.Ticks(20);
    w->UnloadProcessAction->trigger();
    EXPECT_TRUE(w->messages.empty());
    EXPECT_FALSE(w.s().process_hidden);
    EXPECT_EQ(w->LoadedProcessFile(), QString());
    EXPECT_FALSE(w->UnloadProcessAction->isEnabled());
    EXPECT_EQ(w.s().Simulation, c.simulation);
    EXPECT_EQ(w->SimuBox->isChecked(), c.simulation);
    EXPECT_EQ(w.s().km, 2.5);
    EXPECT_EQ(w.s().T1, 3);
    EXPECT_EQ(w.s().T2, 0.5);
    EXPECT_NEAR(w.s().tau, 0.2, 1e-12);
    EXPECT_EQ(w.s().sigma, 0.01);
    const QStringList shown = {"2,5", "3", "0,5", "0,2", "0,01"};
    for (int i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(w.Fields()[i]->text(), shown[i]);
      EXPECT_FALSE(w.Fields()[i]->isReadOnly());
      EXPECT_EQ(Text(w.Fields()[i]), kBlack);
      EXPECT_FALSE(w.Fields()[i]->toolTip().startsWith("hidden"));
    }
    for (QWidget* control : w.Buttons()) EXPECT_TRUE(control->isEnabled());
    w.Ticks(1);
    EXPECT_EQ(w->VarBox->item(10)->text().contains("km=2,5"), true)
        << w->VarBox->item(10)->text().toStdString();
    // The fields work again.
    w->kmEdit->setText("1,5");
    w.Click(w->kmButton);
    EXPECT_EQ(w.s().km, 1.5);
  }
}

// The kind of an exercise's process is part of its answer: a tank is not
// named in the list nor shown in the kind dialog, and Unload brings back the
// open process's kind.
TEST(MysteryProcess, AHiddenTankShowsNeitherItsKindNorItsSettings) {
  MysteryWindow w('.');
  w.Click(w->ProcessKindButton);
  ASSERT_NE(w->ProcessKindDlg, nullptr);
  EXPECT_TRUE(w->ProcessKindDlg->isVisible());
  ProcessSettings tank = kExercise;
  tank.kind.kind = ProcessKind::Integrating;
  tank.kind.kv = 0.1373;
  tank.kind.u0 = 2.171;
  w.LoadProcess(w.WriteFile("tank.process", FormatProcessFile(tank)));
  EXPECT_EQ(w.s().kind, ProcessKind::Integrating);
  EXPECT_EQ(w.s().kv, 0.1373);
  EXPECT_FALSE(w->ProcessKindDlg->isVisible());
  for (QWidget* control : w.Buttons()) EXPECT_FALSE(control->isEnabled());
  w.Ticks(5);
  for (int i = 0; i < w->VarBox->count(); ++i) {
    const QString line = w->VarBox->item(i)->text();
    for (const char* leak : {"integrating", "kv=", "0.1373", "2.171"})
      EXPECT_FALSE(line.contains(leak)) << line.toStdString();
  }
  w->UnloadProcessAction->trigger();
  EXPECT_EQ(w.s().kind, ProcessKind::Lags);
  for (QWidget* control : w.Buttons()) EXPECT_TRUE(control->isEnabled());
}

TEST(MysteryProcess, ABadProcessFileIsRefusedAndChangesNothing) {
  MysteryWindow w;
  std::string damaged = FormatProcessFile(kExercise);
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == '0' ? '1' : '0';
  struct Case {
    QString path;
    const char* says;
  } const cases[] = {
      {w.Path("missing.process"), "could not be opened"},
      {w.WriteFile("damaged.process", damaged), "damaged"},
      {w.WriteFile("pars.process", "K 2\nTi 3\n"), "not a process file"},
  };
  for (const Case& c : cases) {
    w->messages.clear();
    w.LoadProcess(c.path);
    ASSERT_EQ(w->messages.size(), 1u);
    EXPECT_TRUE(w->messages[0].startsWith(c.path + ": ")) << w->messages[0].toStdString();
    EXPECT_TRUE(w->messages[0].contains(c.says)) << w->messages[0].toStdString();
    EXPECT_TRUE(w->messages[0].endsWith("The process stays as it was.")) << w->messages[0].toStdString();
    EXPECT_EQ(w->LoadedProcessFile(), QString());
    EXPECT_EQ(w->kmEdit->text(), "1");
    EXPECT_FALSE(w->kmEdit->isReadOnly());
    EXPECT_EQ(w.s().km, 1);
  }
  // CalcPar designs from the settings: refused while they are hidden.
  w.LoadProcess(w.WriteFile("good.process", FormatProcessFile(kExercise)));
  w->messages.clear();
  const QString K = w->KEdit->text();
  w.Click(w->CalcParamButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_TRUE(w->messages[0].startsWith("CalcPar designs from")) << w->messages[0].toStdString();
  EXPECT_EQ(w->KEdit->text(), K);
}

// Save Pars names the process file; Load Pars of that set runs on it again,
// or, when the file is gone or damaged, on the process the set holds, saying
// so. A set loaded over a hidden process starts from the open one.
TEST(MysteryProcess, ASavedSetBringsTheProcessFileBack) {
  QTemporaryDir keep;
  const QString process = keep.filePath("lab 3.process");
  QString pars;
  {
    MysteryWindow w;
    w->kmEdit->setText("2.5");
    w.Click(w->kmButton);
    QFile f(process);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(FormatProcessFile(kExercise)));
    f.close();
    w.LoadProcess(process);
    pars = keep.filePath("pars.txt");
    w->file_answers.push_back(pars);
    w.Click(w->SaveParButton);
    ASSERT_TRUE(w->messages.empty());
  }
  {
    QFile f(pars);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("\nkm 2.5\n")) << text.toStdString();        // the open process
    EXPECT_TRUE(text.contains("\nSimulation 0\n")) << text.toStdString();  // as it was open
    EXPECT_TRUE(text.endsWith("process_file " + QString(process).replace(" ", "%20") + "\n"))
        << text.toStdString();
  }
  MysteryWindow w;
  w->file_answers.push_back(pars);
  w.Click(w->LoadParButton);
  ASSERT_TRUE(w->messages.empty()) << w->messages.front().toStdString();
  EXPECT_EQ(w->LoadedProcessFile(), process);
  EXPECT_EQ(w.s().km, kExercise.km);
  EXPECT_TRUE(w.s().Simulation);
  EXPECT_EQ(w->kmEdit->text(), "hidden");
  w->UnloadProcessAction->trigger();
  EXPECT_EQ(w->kmEdit->text(), "2.5");
  EXPECT_FALSE(w.s().Simulation);

  // A set without the process keys, loaded over a hidden process: the open
  // process's values stay, shown.
  w.LoadProcess(process);
  const QString partial = w.WriteFile("k.txt", "K 3\n");
  w->file_answers.push_back(partial);
  w.Click(w->LoadParButton);
  EXPECT_EQ(w->LoadedProcessFile(), QString());
  EXPECT_EQ(w->kmEdit->text(), "2.5");
  EXPECT_EQ(w.s().km, 2.5);
  EXPECT_EQ(w.s().K, 3);
  // A set that cannot be opened changes nothing: the process stays hidden.
  w.LoadProcess(process);
  w->file_answers.push_back(w.Path("no-such-pars.txt"));
  w.Click(w->LoadParButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->LoadedProcessFile(), process);
  EXPECT_EQ(w.s().km, kExercise.km);
  EXPECT_EQ(w->kmEdit->text(), "hidden");
  w->messages.clear();

  // The process file gone, then damaged: the set's own process, and a message.
  for (const bool damaged : {false, true}) {
    QFile::remove(process);
    if (damaged) {
      QFile f(process);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("pidlab process 1\n00ff\n");
    }
    MysteryWindow again;
    again->file_answers.push_back(pars);
    again.Click(again->LoadParButton);
    ASSERT_EQ(again->messages.size(), 1u);
    EXPECT_TRUE(again->messages[0].startsWith(process + ": ")) << again->messages[0].toStdString();
    EXPECT_TRUE(again->messages[0].contains(damaged ? "damaged" : "could not be opened"))
        << again->messages[0].toStdString();
    EXPECT_EQ(again->LoadedProcessFile(), QString());
    EXPECT_EQ(again->kmEdit->text(), "2.5");
    EXPECT_EQ(again.s().km, 2.5);
  }
}
