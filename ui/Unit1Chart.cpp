// The strip chart's controls: run/stop and one-shot, "t=0", "Tscale", the
// legend labels and the two signal menus.
#include "ui/ChartWidget.h"
#include "ui/StripChart.h"
#include "ui/Unit1.h"

using namespace pidlab;

namespace {
const Colour kLime = Rgb(0, 255, 0);
const Colour kYellow = Rgb(255, 255, 0);
const Colour kRed = Rgb(255, 0, 0);
const Colour kBlack = Rgb(0, 0, 0);
}  // namespace

// Each click flips plot_on. Starting the plot clears one_shot, so the run goes on freely (lime)
// instead of stopping after one sweep. Stopping it turns the button red.
void TForm1::PlotOnOffClick() {
  ControllerState& s = *state_;
  s.plot_on = !s.plot_on;
  if (s.plot_on) {
    PlotOnOff->SetColour(kLime);
    s.one_shot = false;
  } else {
    PlotOnOff->SetColour(kRed);
  }
}

// This does nothing while the plot runs. From a stop it always starts the plot and flips one_shot.
// If one_shot was off, a single sweep starts (yellow). If it was still set, a free run starts
// (lime).
void TForm1::OneShotClick() {
  ControllerState& s = *state_;
  if (s.plot_on) return;
  s.one_shot = !s.one_shot;
  s.plot_on = true;
  PlotOnOff->SetColour(s.one_shot ? kYellow : kLime);
}

// Both clocks go back to zero, the chart is wiped, and the recent missed-tick count restarts from
// the timer's present counts. This also removes the red line.
void TForm1::tzeroButtonClick() {
  state_->t = 0;
  state_->t_plot = 0;
  ClearChart();
  ClearMissedTicks();
}

void TForm1::tscaleButtonClick() {
  ControllerState& s = *state_;
  const auto v = ReadReal(tscaleEdit);
  if (!v) return;
  // Any value below 0.001, including zero and negatives, is stored as 0.001. For example, typing 0
  // stores and shows 0.001.
  s.t_scale = *v >= 0.001 ? *v : 0.001;
  SetFieldText(tscaleEdit, Num(s.t_scale));
  // A new scale restarts time the same way "t=0" does, so the cleared chart starts from zero at
  // the new scale.
  s.t = 0;
  s.t_plot = 0;
  ClearChart();
  ClearMissedTicks();
}

// A shown trace's label takes the trace colour on the chart background. A hidden one is black on
// the window colour, which ShowWindowColour repaints for the x and z labels.
void TForm1::SetTrace(ClickLabel* label, bool& flag, Colour colour) {
  flag = !flag;
  if (flag) {
    label->SetColours(colour, state_->bg_color);
  } else {
    label->SetColours(kBlack, state_->window_color);
  }
}

void TForm1::PlotX_labelClick() {
  SetTrace(PlotX_label, state_->show_x, state_->x_color);
}
void TForm1::zLabelClick() {
  SetTrace(zLabel, state_->show_z, state_->z_color);
}
void TForm1::P_plotClick() {
  SetTrace(P_plot, state_->show_P, state_->P_color);
}
void TForm1::I_plotClick() {
  SetTrace(I_plot, state_->show_I, state_->I_color);
}
void TForm1::D_plotClick() {
  SetTrace(D_plot, state_->show_D, state_->D_color);
}

void TForm1::BuildMenus() {
  struct Entry {
    const char* name;
    const char* caption;
    double ControllerState::*signal;
    const char* label;
  };
  const Entry x_entries[] = {
      {"xPlot_x", "Plot x", &ControllerState::x, " x "},
      {"xPlot_ref", "Plot ref", &ControllerState::ref, " ref "},
      {"xPlot_u_P", "Plot u_P", &ControllerState::u_P, " u_P "},
      {"xPlot_u_I", "Plot u_I", &ControllerState::u_I, " u_I "},
      {"xPlot_u_D", "Plot u_D", &ControllerState::u_D, " u_D "},
      {"xPlot_u_pwm", "Plot pwm", &ControllerState::u_pwm, " pwm "},
      {"xPlot_xad3", "Plot xad3", &ControllerState::xad3, " xad3 "},
      {"xPlot_xad4", "Plot xad4", &ControllerState::xad4, " xad4 "},
      {"xPlot_xad5", "Plot xad5", &ControllerState::xad5, " xad5 "},
  };
  const Entry z_entries[] = {
      {"plot_sat", "Plot Sat", &ControllerState::sat_plot, " Sat "},
      {"plot_ref", "Plot Ref", &ControllerState::ref, " ref "},
      {"plot_U_I", "Plot U_I", &ControllerState::u_I, " U_I "},
      {"plot_x", "Plot_x", &ControllerState::x, "  x  "},
  };
  // The selector points to a ControllerState member, x_sel or z_sel, that itself holds a member
  // pointer. Choosing an entry writes that entry's signal into it, so later reads through the
  // selector reach the chosen signal. For example, "Plot ref" makes x_sel point at ref.
  auto fill = [this](QMenu* menu, ClickLabel* label, double ControllerState::*ControllerState::*selector,
                     const auto& entries) {
    for (const Entry& e : entries) {
      QAction* a = menu->addAction(e.caption);
      a->setObjectName(e.name);
      connect(a, &QAction::triggered, this, [this, label, selector, e] {
        // The selector and the label text change only while a LoopHold on the form is held.
        const LoopHold hold(*this);
        state_.get()->*selector = e.signal;
        label->setText(e.label);
        label->adjustSize();
      });
    }
    // A menu request on the label opens its menu at the point the signal gives.
    connect(label, &ClickLabel::menuRequested, menu, [menu](const QPoint& at) { menu->popup(at); });
  };
  PlotXMenu = new QMenu(this);
  PlotXMenu->setObjectName("PlotXMenu");
  fill(PlotXMenu, PlotX_label, &ControllerState::x_sel, x_entries);
  zPlotMenu = new QMenu(this);
  zPlotMenu->setObjectName("zPlotMenu");
  fill(zPlotMenu, zLabel, &ControllerState::z_sel, z_entries);
  BuildColourMenu();
}
