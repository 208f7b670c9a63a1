#pragma once
// The real window with a recording board, a captured message box and a
// stubbed colour chooser, for tests that drive it as an operator would.

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Unit1.h"

class FakeBoard : public pidlab::Board {
 public:
  int32_t open_result = -1;
  int opens = 0;
  pidlab::BoardInputs inputs;
  std::vector<int32_t> writes;
  int32_t OpenBoard(pidlab::OpenMode) override {
    ++opens;
    return open_result;
  }
  pidlab::BoardInputs ReadInputs() override { return inputs; }
  void WriteOutput(int32_t count) override { writes.push_back(count); }
};

class TestForm : public TForm1 {
 public:
  TestForm(std::unique_ptr<pidlab::Board> board, const ProgramVariant& v) : TForm1(std::move(board), v) {}
  std::vector<QString> messages;
  // Answers of the colour chooser, in order; nullopt is a cancel.
  std::deque<std::optional<QColor>> chooser_answers;
  std::vector<QColor> chooser_presets;
  // Answers of the file dialogs, in order; an empty name is a cancel.
  std::deque<QString> file_answers;
  std::vector<FileDialog> dialogs_asked;
  std::vector<QString> names_suggested;  // by each call, empty when none
  void ShowMessage(const QString& text) override { messages.push_back(text); }
  QString AskFileName(FileDialog which, const QString& suggested = QString()) override {
    dialogs_asked.push_back(which);
    names_suggested.push_back(suggested);
    if (file_answers.empty()) return QString();
    QString name = file_answers.front();
    file_answers.pop_front();
    return name;
  }
  std::optional<QColor> ChooseColour(const QColor& preset) override {
    chooser_presets.push_back(preset);
    if (chooser_answers.empty()) return std::nullopt;
    auto a = chooser_answers.front();
    chooser_answers.pop_front();
    return a;
  }
};

struct Window {
  FakeBoard* board = nullptr;
  std::unique_ptr<TestForm> form;

  explicit Window(char sep = '.', int32_t open_result = -1, const char* board_name = "VM110") {
    auto b = std::make_unique<FakeBoard>();
    b->open_result = open_result;
    board = b.get();
    ProgramVariant v = VariantForBoard(board_name);
    v.decimal_sep = sep;
    form = std::make_unique<TestForm>(std::move(b), v);
    // Ticks are run by the tests, one at a time, also after a handler
    // restarts the schedule.
    form->Timer1->HoldSchedule(true);
    form->Timer2->stop();
    form->PID_Bar->stop();
    form->show();
  }
  TestForm* operator->() { return form.get(); }
  pidlab::ControllerState& s() { return form->State(); }

  void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // As the windowing system delivers a double click: press, release,
  // double-click event, release.
  void DoubleClick(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->Timer1Timer();
  }
};

inline pidlab::Colour Text(const QLineEdit* e) {
  return TextColour(e);
}
constexpr pidlab::Colour kBlack = pidlab::Rgb(0, 0, 0);
constexpr pidlab::Colour kRed = pidlab::Rgb(255, 0, 0);

// Pixels of about this colour in the image.
inline int CountColour(const QImage& image, const QColor& c, int tolerance = 40) {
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
