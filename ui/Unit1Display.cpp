// Bars, lamps, read-outs and the variable list.
#include <QBrush>
#include <QSignalBlocker>

#include "display/Indicators.h"
#include "display/RecentTicks.h"
#include "engine/NumberText.h"
#include "files/DataLog.h"
#include "ui/ChartWidget.h"
#include "ui/FramePacer.h"
#include "ui/StripChart.h"
#include "ui/Tooltips.h"
#include "ui/Unit1.h"
#include "ui/VarListPainter.h"

using namespace pidlab;

namespace {

void Place(ColourBox* bar, const BarSpan& span) {
  bar->setGeometry(bar->x(), span.top, bar->width(), span.height);
}

void SetLetterStyle(QLabel* letter, bool bold, bool underline) {
  QFont f = letter->font();
  if (f.bold() == bold && f.underline() == underline) return;
  f.setBold(bold);
  f.setUnderline(underline);
  letter->setFont(f);
  letter->adjustSize();
}

void SetLetterColour(QLabel* letter, Colour c) {
  QPalette pal = letter->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  letter->setPalette(pal);
}

// Replaces the text of a line of the variable list; true when it changed.
// The model's change signal is held back: on every data change the list view
// lays all its lines out again, which at one tick a millisecond cost more than
// the paint, for lines whose places never change. The caller marks the line
// for repaint instead.
bool SetLine(QListWidget* list, QListWidgetItem* item, const QString& text) {
  if (item->text() == text) return false;
  const QSignalBlocker hold(list->model());
  item->setText(text);
  return true;
}

}  // namespace

void TForm1::SetRefBar() {
  Place(refBar, ReferenceBar(state_->ref, state_->bar_bottom));
}

void TForm1::Timer2Timer() {
  Colour colour = 0;
  BarSpan bar;
  CopyFromLoop([&](const ControllerState& s) {
    colour = s.y_color;
    bar = MeasurementBar(s.y_f, s.bar_bottom);
  });
  yBar->SetColour(colour);
  yBar->SetTextColour(colour);
  Place(yBar, bar);
}

void TForm1::PID_BarTimer() {
  bool on = false;
  PidBars b;
  CopyFromLoop([&](const ControllerState& s) {
    on = s.bars_on;
    b = PidBarLayout(s.u_P, s.u_I, s.u_D);
  });
  if (!on) return;
  if (!b.update) return;
  Place(DBar, b.D);
  Place(PBar, b.P);
  Place(IBar, b.I);
  SetLetterStyle(P_label, false, b.underline_P);
  SetLetterStyle(I_label, false, b.underline_I);
  SetLetterStyle(D_label, false, b.underline_D);
}

void TForm1::refBar1MouseDown(int y) {
  ControllerState& s = *state_;
  refBar->SetColour(s.ref_color);
  refBar->SetTextColour(s.ref_color);
  const ReferencePress p = ReferenceFromPress(refBar1->y(), y, s.bar_bottom);
  Place(refBar, p.bar);
  s.ref = p.ref;
  SetFieldText(refEdit, Num(s.ref));
}

void TForm1::PIDbarButtonClick() {
  ControllerState& s = *state_;
  s.bars_on = !s.bars_on;
  if (s.bars_on) {
    ApplyBarColors();
    for (ColourBox* b : {PBar, IBar, DBar}) b->show();
  } else {
    for (QLabel* l : {P_label, I_label, D_label}) {
      SetLetterColour(l, Rgb(0, 0, 0));
      SetLetterStyle(l, false, false);
    }
    for (ColourBox* b : {PBar, IBar, DBar}) b->hide();
  }
  PIDbarButton->raise();
}

void TForm1::ApplyBarColors() {
  const ControllerState& s = *state_;
  const std::pair<ColourBox*, QLabel*> pairs[] = {{PBar, P_label}, {IBar, I_label}, {DBar, D_label}};
  const Colour colours[] = {s.P_color, s.I_color, s.D_color};
  for (int i = 0; i < 3; ++i) {
    pairs[i].first->SetColour(colours[i]);
    pairs[i].first->SetTextColour(colours[i]);
    SetLetterColour(pairs[i].second, colours[i]);
  }
}

void TForm1::ShowTaken() {
  if (taken_.ticks == 0) return;
  taking_ = true;
  const ControllerState& s = view_;
  // Every tick's segment, oldest first: the pixels of one segment a tick.
  QRect changed;
  bool stopped = false;
  for (const ChartPlan& plan : taken_.plans) {
    const ChartStep r = chart_->Paint(plan);
    changed |= r.changed;
    stopped |= r.one_shot_stopped;
  }
  PlotWin->Refresh(changed);
  if (stopped) PlotOnOff->SetColour(Rgb(255, 0, 0));
  // The read-outs, bars, lamps and list show the last tick.
  ShowReadOut(yEdit, FitReadOut(yEdit, "y = ", s.y_f, decimal_sep_));
  if (taken_.reference_moved) {
    ShowReadOut(refEdit, Num(s.ref));
    refBar->SetColour(s.ref_color);
    refBar->SetTextColour(s.ref_color);
    Place(refBar, ReferenceBar(s.ref, s.bar_bottom));
  }
  ShowReadOut(uEdit, FitReadOut(uEdit, "u = ", s.u, decimal_sep_));
  Sat->SetColour(SatLampColour(s));
  if (taken_.log_failed && log_)
    LogFilenameEdit->setText(QString::fromStdString(LoggingFailedText(log_->Error())));
  UpdateVarList(s, taken_.latest);
  FollowModel(s, taken_.samples);
  if (taken_.step_test_full) {
    {
      const LoopHold hold(*this);
      StopTestButtonClick();
    }
    FollowModelAfterHandler();
  }
  taking_ = false;
}

void TForm1::UpdateVarList(const ControllerState& s, const TickValues& tv) {
  const auto lines = VarListLines(s, tv, decimal_sep_);
  // The lines have one height and never scroll: each one's rectangle is the
  // first one's, moved down. Only the lines that changed are repainted.
  const QRect first = VarBox->visualItemRect(VarBox->item(0));
  QRegion changed;
  for (int i = 0; i < kVarListLines; ++i) {
    if (SetLine(VarBox, VarBox->item(i), QString::fromStdString(lines[i])))
      changed += first.translated(0, i * first.height());
  }
  if (!changed.isEmpty()) VarBox->viewport()->update(changed);
  // Ticks the loop could not serve in time: its time then runs slower than
  // the clock, and the true sampling period is longer than the h the law
  // assumes. Said in red on a 14th line while there are any in the last
  // kRecentTicksSeconds, so the line goes once the loop keeps up.
  const TickCounts recent = CountRecentTicks(recent_ticks_, {Timer1->ServedTicks(), Timer1->MissedTicks()},
                                             RecentTicksWindow(Timer1->IntervalMs()));
  if (recent.missed == 0) {
    ShowMissedLine(QString());
    return;
  }
  ShowMissedLine(QString::fromStdString(MissedTicksLine(recent.missed, recent.served, decimal_sep_)));
}

void TForm1::ClearMissedTicks() {
  RestartRecentTicks(recent_ticks_, {Timer1->ServedTicks(), Timer1->MissedTicks()});
  ShowMissedLine(QString());
}

void TForm1::ShowMissedLine(const QString& text) {
  // The box holds its lines exactly; while the extra line is shown it grows
  // by one line upward, into free space, so that nothing beneath is covered.
  const bool shown = VarBox->count() > kVarListLines;
  if (text.isEmpty()) {
    if (shown) {
      delete VarBox->takeItem(kVarListLines);
      VarBox->setGeometry(VarBox->geometry().adjusted(0, kVarListLineHeight, 0, 0));
    }
    return;
  }
  if (!shown) {
    auto* item = new QListWidgetItem(text, VarBox);
    item->setSizeHint(QSize(0, kVarListLineHeight));
    item->setToolTip(
        QString::fromUtf8(MissedLineTooltip().data(), static_cast<qsizetype>(MissedLineTooltip().size())));
    item->setForeground(QBrush(ToQColor(Rgb(255, 0, 0))));
    VarBox->setGeometry(VarBox->geometry().adjusted(0, -kVarListLineHeight, 0, 0));
    VarBox->scrollToTop();
    return;
  }
  QListWidgetItem* item = VarBox->item(kVarListLines);
  if (SetLine(VarBox, item, text)) VarBox->viewport()->update(VarBox->visualItemRect(item));
}

void TForm1::PaceDisplay() {
  pacer_ = new FramePacer(this);
  VarBox->setItemDelegate(new VarListPainter(VarBox));
}

void TForm1::ShowReadOut(QLineEdit* field, const QString& text) {
  if (field->text() != text) SetFieldText(field, text);
}

void TForm1::ClearChart() {
  chart_->ClearChart(state_->bg_color);
  PlotWin->Refresh(chart_->Image().rect());
}

void TForm1::ShowSwitchLamps() {
  const ControllerState& s = *state_;
  const Colour silver = Rgb(192, 192, 192);
  const Colour aw = s.AW ? Rgb(238, 255, 0) : silver;
  const Colour integ = s.Integration ? Rgb(255, 170, 0) : silver;
  AW->SetColour(aw);
  AW->SetTextColour(aw);
  Integ->SetColour(integ);
  Integ->SetTextColour(integ);
}
