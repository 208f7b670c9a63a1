#include "ui/Unit1.h"

#include <QLocale>
#include <QPalette>

#include "engine/EngineStartup.h"
#include "engine/NumberText.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"

using namespace pidlab;

namespace {

QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The operator's decimal separator, for the number texts; a separator that
// is not a single ASCII character falls back to the point.
char OperatorDecimalSeparator() {
  const QString sep = QLocale::system().decimalPoint();
  return sep.size() == 1 && sep[0].unicode() < 128 ? static_cast<char>(sep[0].unicode()) : '.';
}

QLineEdit* MakeEdit(QWidget* parent, int left, int top, int width, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(left, top, width, 21);
  return edit;
}

}  // namespace

TForm1::TForm1(std::unique_ptr<Board> board, QPoint first_position, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<ControllerState>()), board_(std::move(board)) {
  ControllerState& s = *state_;
  decimal_sep_ = OperatorDecimalSeparator();

  setWindowTitle(QString::fromUtf8("PID-regulator för ") + QString::fromUtf8(BoardName()));
  setFixedSize(767, 611);
  move(first_position);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(s.window_color));
  setPalette(pal);
  setAutoFillBackground(true);

  InitEdit = MakeEdit(this, 8, 8, 41, QString());
  yEdit = MakeEdit(this, 56, 104, 57, "y =");
  uEdit = MakeEdit(this, 56, 136, 57, "u =");

  const int32_t open_result = StartEngine(s, *board_);
  InitEdit->setText(BoardStatusText(open_result));

  Timer1 = new QTimer(this);
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start(SamplingIntervalMs(s.h));
}

void TForm1::Timer1Timer() {
  ControllerState& s = *state_;
  SampleTick(s, *board_);
  yEdit->setText(QString::fromStdString("y = " + FormatReal(s.y_f, decimal_sep_)));
  uEdit->setText(QString::fromStdString("u = " + FormatReal(s.u, decimal_sep_)));
}
