// Start-up, timers and the tick's window side.
#include "ui/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <cstring>

#include "display/Indicators.h"
#include "engine/EngineStartup.h"
#include "engine/Noise.h"
#include "engine/NumberText.h"
#include "engine/ProcessModel.h"
#include "engine/SampleTick.h"
#include "engine/SettingRules.h"
#include "files/DataLog.h"
#include "loop/LoopThread.h"
#include "loop/SafeExit.h"
#include "loop/WindowTickHooks.h"
#include "ui/ChartWidget.h"
#include "ui/StripChart.h"

using namespace pidlab;

namespace {

// The operator's decimal separator, for the number texts; a separator that
// is not a single ASCII character falls back to the point.
char OperatorDecimalSeparator() {
  const QString sep = QLocale::system().decimalPoint();
  return sep.size() == 1 && sep[0].unicode() < 128 ? static_cast<char>(sep[0].unicode()) : '.';
}

}  // namespace

ProgramVariant VariantForBoard(const char* board_name) {
  ProgramVariant v;
  v.board_name = QString::fromUtf8(board_name);
  if (std::strcmp(board_name, "VM167") == 0) {
    v.first_position = QPoint(97, 179);
    v.log_layout = LogLayout::FiveInputs;
  } else {
    v.first_position = QPoint(215, 161);
    v.log_layout = LogLayout::TwoInputs;
  }
  return v;
}

TForm1::TForm1(std::unique_ptr<Board> board, const ProgramVariant& variant, QWidget* parent)
    : QWidget(parent),
      state_(std::make_unique<ControllerState>()),  // colours and parameters at their start values
      board_(std::move(board)),
      // Drawn for the sharpest screen: a chart shown on a lower-ratio screen is scaled down.
      chart_(std::make_unique<StripChart>(ChartScaleFor(qApp->devicePixelRatio()))),
      share_(std::make_unique<LoopShare>()),
      loop_hooks_(std::make_unique<WindowTickHooks>(*share_)),
      variant_(variant) {
  decimal_sep_ = variant.decimal_sep.value_or(OperatorDecimalSeparator());
  setObjectName("Form1");
  setWindowTitle("Form1");
  BuildLayout();
  PaceDisplay();
  BuildMenus();
  WireControls();
  WireHelp();
  setFixedSize(767, 611);
  move(variant.first_position);
  StartUp();
}

TForm1::~TForm1() {
  // The loop ends before anything it ticks with: the log closes on a whole
  // line and the board goes to 0 V.
  if (loop_) {
    RegisterForExit(nullptr);
    loop_->Halt();
  }
}

QString TForm1::Num(double v) const {
  return QString::fromStdString(FormatReal(v, decimal_sep_));
}

void TForm1::StartUp() {
  ControllerState& s = *state_;
  OpenBoardAndShow(OpenMode::AtStartup);

  s.bar_bottom = refBar->y() + kBarTrack;
  SetRefBar();
  yBar->SetColour(s.y_color);
  yBar->SetTextColour(s.y_color);
  refBar->SetColour(s.ref_color);
  refBar->SetTextColour(s.ref_color);
  ClearChart();

  StartLoop();

  for (auto [edit, value] : {std::pair{refEdit, s.ref},
                             {loadEdit, s.load},
                             {KEdit, s.K},
                             {TiEdit, s.Ti},
                             {TdEdit, s.Td},
                             {hEdit, s.h},
                             {NEdit, s.N},
                             {ToEdit, s.To},
                             {k2Edit, s.k2},
                             {krEdit, s.kr},
                             {kmEdit, s.km},
                             {T1Edit, s.T1},
                             {T2Edit, s.T2},
                             {tauEdit, s.tau},
                             {Tu_Edit, s.Tu},
                             {Ty_Edit, s.Ty}}) {
    SetFieldText(edit, Num(value));
  }
  PlotOnOff->SetColour(Rgb(0, 255, 0));
  setWindowTitle(QString::fromUtf8("PID-regulator för ") + variant_.board_name);
  Discretise(s);
  ApplyControllerFields();
  RefreshParameterFields();
  SeedNoiseFromClock(s);

  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(s.window_color));
  setPalette(pal);
  setAutoFillBackground(true);
  ShowSwitchLamps();
  ClearDeadTimeLine(s);

  // The loop ticks from now on, on its own thread, until the program ends;
  // the bar timers run on this one.
  Timer1->Start(s.h);
  Timer2 = new QTimer(this);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  Timer2->start(100);
  PID_Bar = new QTimer(this);
  connect(PID_Bar, &QTimer::timeout, this, &TForm1::PID_BarTimer);
  PID_Bar->start(100);
}

void TForm1::Timer1Timer() {
  Timer1->Serve(1);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == InitEdit && event->type() == QEvent::MouseButtonDblClick) {
    InitEditDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ShowMessage(const QString& text) {
  if (taking_) {
    // Shown once the ticks are shown (the analysis after a full step-test
    // record asks for it), so the window goes on under the box.
    QMetaObject::invokeMethod(
        this, [this, text] { ShowMessage(text); }, Qt::QueuedConnection);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
  const LoopRelease waiting(*this);
  box.exec();
}
