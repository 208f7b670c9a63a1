// Parameter file and data log in the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "WindowFixture.h"
#include "app/SimRunner.h"
#include "engine/Noise.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

QString Read(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromUtf8(f.readAll());
}

void Write(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

TEST(ParameterFileWindow, LoadBringsTheWindowUpToDate) {
  QTemporaryDir dir;
  const QString path = dir.filePath("set.txt");
  Write(path, "K 4\nTi 3\nh 0.05\nkm 2\nT1 0\nSimulation 1\nManual 1\nAutoRef 1\nref_per -3.9\n");
  Window w;
  w.Ticks(5);
  w.s().u = 1.25;
  w.Type(w->KEdit, "9");  // pending text is replaced by the loaded value
  w->Chart().Image().fill(Qt::white);
  w->file_answers = {path};
  w.Click(w->LoadParButton);
  ASSERT_TRUE(w->messages.empty());
  EXPECT_EQ(w->dialogs_asked.back(), TForm1::FileDialog::OpenDialog1);
  EXPECT_EQ(w.s().K, 4);
  EXPECT_EQ(w->KEdit->text(), "4");
  for (QLineEdit* f : {w->KEdit, w->TiEdit, w->hEdit, w->ToEdit, w->kmEdit, w->T1Edit, w->tauEdit,
                       w->c_K_Edit, w->e_d_Edit}) {
    EXPECT_EQ(Text(f), kBlack) << f->objectName().toStdString();
  }
  EXPECT_EQ(w.s().t, 0);
  EXPECT_EQ(w->Chart().Image().pixel(300, 100), QColor(Qt::black).rgb());
  EXPECT_EQ(w->Timer1->IntervalMs(), 50);
  // The boxes follow the flags and run their behaviour.
  EXPECT_TRUE(w->SimuBox->isChecked());
  EXPECT_EQ(w.s().T1, 0.001);  // the Simu box applied the process rules
  EXPECT_TRUE(w->ManualBox->isChecked());
  EXPECT_EQ(w.s().u_man, 1.25);
  EXPECT_TRUE(w->AutoRefBox->isChecked());
  EXPECT_EQ(w.s().ref_per, 0);
  EXPECT_EQ(w->RefPeriodEdit->text(), "0");
}

TEST(ParameterFileWindow, SaveLoadRoundTripAndFailures) {
  QTemporaryDir dir;
  const QString path = dir.filePath("round.txt");
  Window a(',');
  a.Type(a->KEdit, "1,23456789012345");
  a.Click(a->KButton);
  a->file_answers = {path};
  a.Click(a->SaveParButton);
  EXPECT_TRUE(Read(path).startsWith("K 1,23456789012345\nTi 2\n"));

  Window b(',');
  b->file_answers = {path};
  b.Click(b->LoadParButton);
  EXPECT_EQ(b.s().K, 1.23456789012345);

  Window point('.');  // a comma desktop's file loads where the point is in force
  point->file_answers = {path};
  point.Click(point->LoadParButton);
  EXPECT_TRUE(point->messages.empty());
  EXPECT_EQ(point.s().K, 1.23456789012345);
  EXPECT_EQ(point->KEdit->text(), "1.23456789012345");

  // A file that mixes the two is refused whole, with the line named.
  const QString mixed = dir.filePath("mixed.txt");
  Write(mixed, "K 3,5\nTi 4\nTd 0.25\n");
  point->file_answers = {mixed};
  point.Click(point->LoadParButton);
  ASSERT_EQ(point->messages.size(), 1u);
  EXPECT_EQ(point->messages[0],
            "line 3: '0.25' has a decimal point, but line 1 has a decimal comma ('3,5'); a file uses one");
  EXPECT_EQ(point.s().K, 1.23456789012345);
  point->messages.clear();

  point->file_answers = {dir.filePath("missing.txt")};
  point.Click(point->LoadParButton);
  EXPECT_EQ(point->messages.back(), "The file could not be opened");

  point->file_answers = {QString()};  // cancelled
  point.Click(point->LoadParButton);
  EXPECT_EQ(point->messages.size(), 1u);
}

// Black means in force: after a load that stops part-way, the fields of what
// it applied show the applied values in black, the others keep their texts,
// and everything that depends on the applied values follows them as after a
// whole load; the message names the key that failed.
TEST(ParameterFileWindow, ALoadThatStopsShowsWhatItApplied) {
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.txt");
  Write(path, "K 3\nfoo 7\nh 0.2\nManual 1\nTi abc\nTd 0.7\n");
  Window w;
  w.Ticks(5);
  w.Type(w->TdEdit, "0.9");  // pending, and not reached by the load
  w->file_answers = {path};
  w.Click(w->LoadParButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "Ti: 'abc' is not a valid floating point value");
  struct Case {
    QLineEdit* field;
    const char* text;
    Colour colour;
  } const cases[] = {
      {w->KEdit, "3", kBlack},  {w->hEdit, "0.2", kBlack}, {w->ToEdit, "0.2", kBlack},  // raised to h
      {w->TiEdit, "2", kBlack}, {w->TdEdit, "0.9", kRed},  {w->NEdit, "10", kBlack},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field->text(), c.text) << c.field->objectName().toStdString();
    EXPECT_EQ(Text(c.field), c.colour) << c.field->objectName().toStdString();
  }
  EXPECT_EQ(w.s().Td, 0.5);
  // The flag it set is shown and its box did what it does; the time starts again.
  EXPECT_TRUE(w.s().Manual);
  EXPECT_TRUE(w->ManualBox->isChecked());
  EXPECT_FALSE(w->SimuBox->isChecked());
  EXPECT_EQ(w.s().t, 0);
  EXPECT_EQ(w->Timer1->IntervalMs(), 200);
}

// The simulated process runs on the km a load applied before it stopped: y
// settles at the new km times u, as after the same values applied by hand.
TEST(ParameterFileWindow, ALoadThatStopsPutsTheProcessOnWhatItApplied) {
  QTemporaryDir dir;
  const QString path = dir.filePath("partial.txt");
  Write(path, "h 0.02\nT1 0.5\nkm 3\nsigma abc\n");
  Window w;
  w.Click(w->SimuBox);
  w.Click(w->ManualBox);
  w.Type(w->umanEdit, "1");
  w.Click(w->uButton);
  w->file_answers = {path};
  w.Click(w->LoadParButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "sigma: 'abc' is not a valid floating point value");
  EXPECT_EQ(w->kmEdit->text(), "3");
  EXPECT_EQ(Text(w->kmEdit), kBlack);
  w.Ticks(2000);  // 40 s at the loaded h
  EXPECT_NEAR(w.s().y_f, 3, 1e-3);
}

// The real dialogs: until a name is chosen a save dialog offers one of its
// own; titles and filters stay; the list is wide enough for its columns.
TEST(FileDialogs, SuggestNamesAndAreWideEnough) {
  struct Case {
    TForm1::FileDialog which;
    QString suggested;
    const char* offered;  // empty: none
    const char* title;
  } const cases[] = {
      {TForm1::FileDialog::SaveDialog1, "pars.txt", "pars.txt", ""},
      {TForm1::FileDialog::SaveDialog1, "log.txt", "log.txt", ""},
      {TForm1::FileDialog::SaveDialog2, "", "steptest.txt", ""},
      {TForm1::FileDialog::OpenDialog1, "", "", "Open File"},
  };
  Window w;
  for (const Case& c : cases) {
    QString offered, title;
    QStringList filters;
    int width = 0;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      const QStringList chosen = dialog->selectedFiles();
      offered = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      width = dialog->width();
      dialog->reject();
    });
    EXPECT_TRUE(w->TForm1::AskFileName(c.which, c.suggested).isEmpty());
    EXPECT_EQ(offered, c.offered) << c.offered;
    EXPECT_GE(width, 760);
    if (*c.title) {
      EXPECT_EQ(title, c.title);
      EXPECT_EQ(filters, QStringList({"Text file (*.txt)", "All (*)"}));
    }
  }
}

TEST(FileDialogs, EachSaveAsksWithItsName) {
  QTemporaryDir dir;
  Window w;
  w->file_answers = {dir.filePath("a.txt"), dir.filePath("b.txt")};
  w.Click(w->SaveParButton);
  w.Click(w->StartLogButton);
  w.Click(w->StartLogButton);
  EXPECT_EQ(w->names_suggested, std::vector<QString>({"pars.txt", "log.txt"}));
}

// A file's value the loop cannot use is shown as the value it does use.
TEST(ParameterFileWindow, FieldsShowTheValuesInUse) {
  QTemporaryDir dir;
  const QString path = dir.filePath("guarded.txt");
  Write(path, "h 0.2\nTo 0.05\nTd -1\nTy -2\nN 0\n");
  Window w;
  w->file_answers = {path};
  w.Click(w->LoadParButton);
  ASSERT_TRUE(w->messages.empty());
  EXPECT_EQ(w.s().To, 0.2);
  EXPECT_EQ(w->ToEdit->text(), "0.2");
  EXPECT_EQ(w->TdEdit->text(), "0");
  EXPECT_EQ(w->Ty_Edit->text(), "0");
  EXPECT_EQ(w->NEdit->text(), "0.001");
}

TEST(ParameterFileWindow, AFileThatIsNotWrittenSaysSo) {
  Window w;
  w->file_answers = {"/dev/full"};
  w.Click(w->SaveParButton);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "The file could not be written");
}

// pidlab-sim --params must print the very log the window writes after
// loading the same file, also for values with more than 15 digits, which the
// window's fields round before its boxes read them back.
TEST(ParameterFileWindow, TheRunnerPrintsTheWindowsLog) {
  QTemporaryDir dir;
  const QString pars = dir.filePath("pars.txt");
  const QString log = dir.filePath("log.txt");
  Write(pars,
        "K 1.2\nTi 2.5\nkm 1.5000000000000002\nT1 0.70000000000000007\nT2 1.4999999999999998\n"
        "tau 0.29990000000000004\nsigma 0.05\nref_low 0.50000000000000011\nref_high 2.0000000000000004\n"
        "ref_per 4\nSimulation 1\nAutoRef 1\n");
  constexpr int kTicks = 100;  // at h = 0.1, the 17-digit tau splits into other whole samples

  Window w;
  SeedNoise(w.s(), 11);
  w->file_answers = {pars, log};
  w.Click(w->LoadParButton);
  ASSERT_TRUE(w->messages.empty());
  w.Click(w->StartLogButton);
  w.Ticks(kTicks);
  w.Click(w->StartLogButton);

  auto options =
      ParseSimArguments({"--ticks", std::to_string(kTicks), "--seed", "11", "--params", pars.toStdString()});
  ASSERT_TRUE(options) << options.message;
  std::string printed;
  EXPECT_EQ(RunSimulation(*options.value,
                          [&](std::string_view line) {
                            printed += line;
                            return true;
                          }),
            "");
  const QString logged = Read(log);
  EXPECT_EQ(logged.count('\n'), kTicks);
  EXPECT_EQ(logged.toStdString(), printed);
}

TEST(DataLogWindow, ThreeTicksThreeLinesInBothBuilds) {
  QTemporaryDir dir;
  struct Case {
    const char* board;
    char sep;
    const char* first_line;
  } const cases[] = {
      {"VM110", ',', "0.000  0.00000  0.21000  0.00000  0.100  0.0000  0.00\n"},
      {"VM167", '.', "0.000  0.00000  0.21000  0.00000  0.100  0.0000  0.00000  0.00000  0.00000  0.00\n"},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString("log-%1.txt").arg(c.board));
    Window w(c.sep, -1, c.board);
    w->file_answers = {path};
    w.Click(w->StartLogButton);
    ASSERT_TRUE(w.s().logging);
    EXPECT_TRUE(w->LogFilenameEdit->text().startsWith("Logging to /"));
    w.Ticks(3);
    w.Click(w->StartLogButton);
    EXPECT_EQ(w->LogFilenameEdit->text(), "Logging finished");
    EXPECT_FALSE(w.s().logging);
    const QStringList lines = Read(path).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << c.board;
    EXPECT_EQ(lines[0] + "\n", c.first_line);
    EXPECT_TRUE(lines[1].startsWith("0.100  "));
    EXPECT_TRUE(lines[2].startsWith("0.200  "));
  }
}

TEST(DataLogWindow, ClosingTheWindowWhileLoggingKeepsEveryLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  {
    Window w;
    w->file_answers = {path};
    w.Click(w->StartLogButton);
    w.Ticks(4);
  }
  EXPECT_EQ(Read(path).count('\n'), 4);
}

TEST(DataLogWindow, FailuresAreReported) {
  Window w;
  w->file_answers = {"/nonexistent-dir/log.txt"};
  w.Click(w->StartLogButton);
  EXPECT_FALSE(w.s().logging);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0], "The file could not be opened");
  EXPECT_EQ(w->LogFilenameEdit->text(), "");

  w->file_answers = {"/dev/full"};
  w.Click(w->StartLogButton);
  ASSERT_TRUE(w.s().logging);
  w.Ticks(30);  // a flush within the first second of samples fails
  EXPECT_FALSE(w.s().logging);
  EXPECT_TRUE(w->LogFilenameEdit->text().startsWith("Logging failed: "))
      << w->LogFilenameEdit->text().toStdString();
  EXPECT_EQ(w->messages.size(), 1u);  // no message box from the tick
}

}  // namespace
