// The window's fixed layout: every control with its name, place, size and
// layout text (places in pixels of the client area, as designed at 96 dpi).
#include <QApplication>
#include <QFont>

#include "display/Indicators.h"
#include "ui/ChartWidget.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, h);
  b->setFocusPolicy(Qt::TabFocus);
  // The small buttons need every pixel for their captions. The style sheet
  // sits on each button, not on the window: one on the window would style
  // every control and make Qt ignore the palettes that colour the step-test
  // box and the legend labels.
  b->setStyleSheet("QPushButton { padding: 0px; }");
  return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 21) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, h);
  e->setTextMargins(0, 0, 0, 0);
  return e;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int pixel_size = 0,
              bool bold = false) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  if (pixel_size > 0 || bold) {
    QFont f = l->font();
    if (pixel_size > 0) f.setPixelSize(pixel_size);
    f.setBold(bold);
    l->setFont(f);
  }
  l->move(x, y);
  l->adjustSize();
  return l;
}

ClickLabel* Legend(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* l = new ClickLabel(text, parent);
  l->setObjectName(name);
  QFont f = l->font();
  f.setPixelSize(13);
  l->setFont(f);
  l->move(x, y);
  l->adjustSize();
  return l;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, h);
  return c;
}

ColourBox* Box(QWidget* parent, const char* name, int x, int y, int w, int h, Colour colour,
               bool framed = false) {
  auto* b = new ColourBox(parent, framed);
  b->setObjectName(name);
  b->setGeometry(x, y, w, h);
  b->SetColour(colour);
  return b;
}

const Colour kSilver = Rgb(192, 192, 192);

}  // namespace

void TForm1::BuildLayout() {
  QWidget* w = this;
  // Layout texts with a decimal fraction are shown with the operator's
  // separator, so that they parse as they stand (a "0,5" would not where the
  // point is in force).
  const QChar sep = QChar::fromLatin1(decimal_sep_);
  auto Decimal = [sep](const char* text) { return QString::fromLatin1(text).replace(',', sep); };
  // An 11-pixel sans serif with the metrics the layout was designed for;
  // the fallbacks keep the texts inside their controls elsewhere.
  const QStringList families = {"Liberation Sans", "Arial", "Nimbus Sans", "Helvetica", "DejaVu Sans"};
  QFont base = font();
  base.setFamilies(families);
  base.setPixelSize(11);
  setFont(base);
  // Dialogs and message boxes in the same family at the desktop's size: on
  // a machine whose only fonts are Liberation the toolkit's own choice falls
  // back to a monospace one.
  QFont application = QApplication::font();
  application.setFamilies(families);
  QApplication::setFont(application);

  // 1. Board status and reference
  InitEdit = Edit(w, "InitEdit", "", 8, 8, 41);
  InitEdit->installEventFilter(this);
  RefLowEdit = Edit(w, "RefLowEdit", "1", 56, 0, 33);
  RefHighEdit = Edit(w, "RefHighEdit", "3", 96, 0, 33);
  RefPeriodEdit = Edit(w, "RefPeriodEdit", "30", 136, 0, 33);
  AutoRefBox = Check(w, "AutoRefBox", "RefAuto", 56, 24, 65, 17);
  refButton = Button(w, "refButton", "ref", 16, 40, 33, 25);
  refEdit = Edit(w, "refEdit", "2.00", 56, 40, 57);
  loadButton = Button(w, "loadButton", "load", 16, 72, 33, 25);
  loadEdit = Edit(w, "loadEdit", "0.0", 56, 72, 57);
  yEdit = Edit(w, "yEdit", "y =", 56, 104, 57);
  uEdit = Edit(w, "uEdit", "u =", 56, 136, 57);
  Sat = Box(w, "Sat", 16, 136, 25, 25, kSilver, true);

  // 2. Controller parameters (buttons 33x25, edits 57x21) and pole placement
  auto pair = [&](QPushButton*& b, QLineEdit*& e, const char* bn, const char* en, const QString& caption,
                  const QString& text, int y) {
    b = Button(w, bn, caption, 16, y, 33, 25);
    e = Edit(w, en, text, 56, y, 57);
  };
  pair(KButton, KEdit, "KButton", "KEdit", "K", "1.0", 168);
  pair(TiButton, TiEdit, "TiButton", "TiEdit", "Ti", "2.0", 200);
  pair(TdButton, TdEdit, "TdButton", "TdEdit", "Td", "0.0", 232);
  pair(NButton, NEdit, "NButton", "NEdit", "N", "10.0", 264);
  pair(hButton, hEdit, "hButton", "hEdit", "h [s]", "0.1", 296);
  pair(ToButton, ToEdit, "ToButton", "ToEdit", "To", "0.1", 328);
  CalcParamButton = Button(w, "CalcParamButton", "CalcPar", 120, 296, 41, 25);
  SetParamButton = Button(w, "SetParamButton", "SetPar", 120, 328, 41, 25);
  wLabel = Label(w, "wLabel", QString::fromUtf8("ω"), 168, 296, 13);
  zetaLabel = Label(w, "zetaLabel", QString::fromUtf8("ζ"), 168, 312, 13);
  alfaLabel = Label(w, "alfaLabel", QString::fromUtf8("α"), 168, 328, 13);
  wnEdit = Edit(w, "wnEdit", "1", 184, 296, 41);
  zEdit = Edit(w, "zEdit", "1", 184, 312, 41);
  alfaEdit = Edit(w, "alfaEdit", "1", 184, 328, 41);

  // 3. Bars, modes and the variable list
  yBar = Box(w, "yBar", 144, 32, 33, kBarTrack, Rgb(0, 0, 255));
  refBar = Box(w, "refBar", 192, 32, 33, kBarTrack, Rgb(0, 0, 128));
  refBar1 = Box(w, "refBar1", 224, 32, 17, kBarTrack, FromQColor(palette().color(QPalette::Button)));
  resetButton = Button(w, "resetButton", "Reset", 264, 8, 41, 17);
  AWButton = Button(w, "AWButton", "AW", 304, 8, 41, 17);
  AW = Box(w, "AW", 344, 8, 17, 17, kSilver);
  IntegButton = Button(w, "IntegButton", "Integration", 264, 32, 81, 17);
  Integ = Box(w, "Integ", 344, 32, 17, 17, kSilver);
  VarBox = new QListWidget(w);
  VarBox->setObjectName("VarBox");
  VarBox->setGeometry(256, 80, 161, 177);
  VarBox->setUniformItemSizes(true);
  VarBox->setSelectionMode(QAbstractItemView::NoSelection);
  VarBox->setFocusPolicy(Qt::NoFocus);
  VarBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  VarBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int i = 0; i < kVarListLines; ++i) {
    auto* item = new QListWidgetItem(QString(), VarBox);
    item->setSizeHint(QSize(0, kVarListLineHeight));
  }

  // 4. Simulated process
  SimuBox = Check(w, "SimuBox", "Simu", 264, 264, 49, 25);
  SigmaButton = Button(w, "SigmaButton", QString::fromUtf8("σ"), 312, 264, 16, 20);
  SigmaEdit = Edit(w, "SigmaEdit", "", 328, 264, 25);
  quantButton = Button(w, "quantButton", "quant", 352, 264, 33, 20);
  quantEdit = Edit(w, "quantEdit", "0", 384, 264, 25);
  kmButton = Button(w, "kmButton", "km", 232, 296, 25, 25);
  kmEdit = Edit(w, "kmEdit", "1", 264, 296, 33);
  SetProcParButton = Button(w, "SetProcParButton", "SetProcPar", 304, 296, 65, 25);
  tauButton = Button(w, "tauButton", QString::fromUtf8("τ"), 384, 296, 25, 25);
  T1Button = Button(w, "T1Button", "T1", 232, 328, 25, 25);
  T1Edit = Edit(w, "T1Edit", "1", 264, 328, 33);
  T2Button = Button(w, "T2Button", "T2", 304, 328, 25, 25);
  T2Edit = Edit(w, "T2Edit", "2", 336, 328, 33);
  tauEdit = Edit(w, "tauEdit", "0", 376, 328, 33);
  // The kind of process and its valve: a dialog of their own, as the fixed
  // layout has no room for their fields; the button fits between the
  // reference bar's track and Simu.
  ProcessKindButton = Button(w, "ProcessKindButton", "kind", 241, 266, 23, 17);

  // 5. P, I and D bars, hidden at start
  PBar = Box(w, "PBar", 424, 40, 41, 81, Rgb(0, 128, 0));
  IBar = Box(w, "IBar", 424, 120, 41, 81, Rgb(0, 0, 255));
  DBar = Box(w, "DBar", 424, 200, 41, 81, Rgb(255, 255, 0));
  for (ColourBox* b : {PBar, IBar, DBar}) b->hide();
  P_label = Label(w, "P_label", "P", 424, 288, 19, true);
  I_label = Label(w, "I_label", "I", 440, 288, 19, true);
  D_label = Label(w, "D_label", "D", 448, 288, 19, true);
  PIDbarButton = new ClickLabel(QString(), w);
  PIDbarButton->setObjectName("PIDbarButton");
  PIDbarButton->setAutoFillBackground(false);  // transparent over the letters
  PIDbarButton->setGeometry(416, 288, 57, 25);
  PIDbarButton->raise();

  // 6. Strip chart and its controls
  PlotWin = new ChartWidget(chart_.get(), w);
  PlotWin->setObjectName("PlotWin");
  PlotWin->setGeometry(16, 368, 722, 201);
  PlotOnOff = Box(w, "PlotOnOff", 432, 336, 17, 17, kSilver);
  tzeroButton = Button(w, "tzeroButton", "t=0", 456, 336, 25, 17);
  tscaleButton = Button(w, "tscaleButton", "Tscale", 488, 336, 41, 17);
  tscaleEdit = Edit(w, "tscaleEdit", "3", 528, 336, 33);
  PlotX_label = Legend(w, "PlotX_label", "  x  ", 608, 352);
  zLabel = Legend(w, "zLabel", " ref ", 648, 352);
  {
    QFont f = zLabel->font();
    f.setBold(true);
    zLabel->setFont(f);
    zLabel->adjustSize();
    zLabel->SetColours(Rgb(255, 255, 255), Rgb(0, 0, 0));
  }
  P_plot = Legend(w, "P_plot", " P ", 690, 352);
  I_plot = Legend(w, "I_plot", " I  ", 705, 352);
  D_plot = Legend(w, "D_plot", " D ", 713, 352);

  // 7. Manual control, PWM and filters
  ManualBox = Check(w, "ManualBox", "Manual", 512, 8, 73, 25);
  uButton = Button(w, "uButton", "u", 576, 8, 33, 25);
  umanEdit = Edit(w, "umanEdit", "0", 616, 8, 33);
  PWMBox = Check(w, "PWMBox", "PWM", 672, 8, 57, 25);
  N_pwm_Button = Button(w, "N_pwm_Button", "N_pwm", 672, 40, 41, 17);
  N_pwm_Edit = Edit(w, "N_pwm_Edit", "20", 720, 40, 25);
  d_pwm_Button = Button(w, "d_pwm_Button", "d_pwm", 672, 64, 41, 17);
  d_pwm_Edit = Edit(w, "d_pwm_Edit", "20", 720, 64, 25);
  Tu_Button = Button(w, "Tu_Button", "Tu", 576, 40, 33, 25);
  Tu_Edit = Edit(w, "Tu_Edit", "", 616, 40, 33);
  Ty_Button = Button(w, "Ty_Button", "Ty", 576, 72, 33, 25);
  Ty_Edit = Edit(w, "Ty_Edit", "", 616, 72, 33);
  TnumLabel = Label(w, "TnumLabel", "Tnum", 500, 45);
  TnumEdit = Edit(w, "TnumEdit", "0", 536, 40, 33);
  TrefButton = Button(w, "TrefButton", "Tref", 496, 72, 33, 25);
  TrefEdit = Edit(w, "TrefEdit", "0", 536, 72, 33);

  // 8. Files, feed-forward
  LoadParButton = Button(w, "LoadParButton", "Load Pars", 496, 120, 65, 25);
  SaveParButton = Button(w, "SaveParButton", "Save Pars", 496, 152, 65, 25);
  StartLogButton = Button(w, "StartLogButton", "Start/Stop Log", 496, 200, 89, 25);
  LogFilenameEdit = Edit(w, "LogFilenameEdit", "", 480, 232, 121);
  LoadStepTestButton = Button(w, "LoadStepTestButton", "Load ST", 496, 264, 49, 25);
  SaveStepTestButton = Button(w, "SaveStepTestButton", "Save ST", 496, 296, 49, 25);
  k2Button = Button(w, "k2Button", "k2", 552, 264, 33, 25);
  k2Edit = Edit(w, "k2Edit", "", 592, 264, 57);
  krButton = Button(w, "krButton", "kr", 552, 296, 33, 25);
  krEdit = Edit(w, "krEdit", "", 592, 296, 57);
  calibButton = Button(w, "calibButton", "Calibrate", 592, 320, 57, 25);

  // 9. Step test and tuning
  lev1Label = Label(w, "lev1Label", "lev1", 615, 112);
  lev2Label = Label(w, "lev2Label", "lev2", 655, 112);
  teststepLabel = Label(w, "teststepLabel", "step", 693, 112);
  Label1 = Label(w, "Label1", "appr", 725, 112);
  lev1Edit = Edit(w, "lev1Edit", Decimal("0,3"), 608, 128, 33);
  lev2Edit = Edit(w, "lev2Edit", Decimal("0,8"), 648, 128, 33);
  stepEdit = Edit(w, "stepEdit", "1", 688, 128, 33);
  Kc_appr_Button = Button(w, "Kc_appr_Button", "", 728, 128, 17, 25);
  c_h_Label = Label(w, "c_h_Label", "c_h", 584, 152);
  c_h_Edit = Edit(w, "c_h_Edit", "1", 576, 168, 25);
  Memo1 = new QPlainTextEdit(w);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(608, 160, 60, 60);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->document()->setDocumentMargin(1);
  Memo1->setPlainText("\n\n\n");
  // The program's report: read-only, and Tab goes on to the step-test buttons.
  Memo1->setReadOnly(true);
  Memo1->setTabChangesFocus(true);
  StartTestButton = Button(w, "StartTestButton", "Start steptest", 672, 160, 73, 25);
  StopTestButton = Button(w, "StopTestButton", "Stop steptest", 672, 192, 73, 25);
  ReCalcButton = Button(w, "ReCalcButton", "Recalculate", 672, 224, 73, 25);
  Approx2_Button = Button(w, "Approx2_Button", "Approx2", 616, 224, 49, 17);
  Label2 = Label(w, "Label2", "b_l", 616, 240);
  b_l_Edit = Edit(w, "b_l_Edit", "1", 632, 240, 33);
  c_K_Label = Label(w, "c_K_Label", "c_K", 672, 248);
  sigLabel = Label(w, "sigLabel", "sig", 704, 248);
  a_load_Label = Label(w, "a_load_Label", "a_l", 728, 248);
  c_K_Edit = Edit(w, "c_K_Edit", Decimal("0,4"), 672, 264, 25);
  sigEdit = Edit(w, "sigEdit", Decimal("0,5"), 696, 264, 25);
  a_load_Edit = Edit(w, "a_load_Edit", "0", 720, 264, 25);
  auto_a_loadCheckBox = Check(w, "auto_a_loadCheckBox", "auto", 704, 288, 40, 17);
  {
    // 40 pixels hold the indicator and "auto" only with a slightly smaller font.
    QFont f = auto_a_loadCheckBox->font();
    f.setPixelSize(10);
    auto_a_loadCheckBox->setFont(f);
  }
  f_aggr_Button = Button(w, "f_aggr_Button", "f_aggr", 680, 304, 40, 20);
  f_aggr_Edit = Edit(w, "f_aggr_Edit", Decimal("0,1"), 720, 304, 27);
  aed_Button = Button(w, "aed_Button", "aed", 680, 328, 25, 17);
  a_d_Edit = Edit(w, "a_d_Edit", Decimal("0,3"), 702, 328, 22);
  e_d_Edit = Edit(w, "e_d_Edit", Decimal("0,7"), 725, 328, 22);

  // The transparent label must stay on top of the letters it covers.
  PIDbarButton->raise();
}
