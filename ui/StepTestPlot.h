#pragma once
// The step test as a picture: the recorded y and u against time, the fitted
// first-order-plus-dead-time response laid over y, the two levels of the
// analysis with their crossings, and the dead time L and time constant T
// marked on the time axis. One painter function draws it on the screen, into
// a PNG image and into an SVG file alike.

#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <vector>

#include "engine/ControllerState.h"
#include "tuning/StepAnalysis.h"

namespace pidlab {

struct StepTestPicture {
  std::vector<StepTestSample> record;
  StepModel model;  // model.ok false: the record alone, with the reason
  double lev1 = 0.3, lev2 = 0.8;
  double dead_extra = 0;  // c_h * h, the part of L added beyond the construction, s
  // A test still running: the record grows, and a fit to it is provisional.
  bool recording = false;
  // The construction, from the record and the model (set by MakeStepTestPicture).
  double t0 = 0, y0 = 0, y_end = 0, du = 0;
  double t1 = 0, t2 = 0;  // times of the two level crossings, s
};

// The record of the state (entries 0 .. st_n - 1) analysed as "Stop steptest"
// analyses it, with the levels, c_h, h and step direction stored in the state.
StepTestPicture MakeStepTestPicture(const ControllerState& s);

// The model's response at time t (y0 before t0 + L).
double ModelResponse(const StepTestPicture& p, double t);

// Draws the picture into `area` (logical units; the painter's device decides
// pixels or SVG), with axis numbers in the operator's decimal separator.
void PaintStepTestPicture(QPainter& painter, const QRectF& area, const StepTestPicture& p, char decimal_sep);

// Colours of the curves, for the reader and the tests.
inline const QColor kPlotMeasured{0, 90, 200};
inline const QColor kPlotModel{210, 30, 30};
inline const QColor kPlotControl{230, 120, 0};

}  // namespace pidlab

// Shows the picture at the widget's size.
class StepTestPlot : public QWidget {
 public:
  StepTestPlot(pidlab::StepTestPicture picture, char decimal_sep, QWidget* parent = nullptr);
  void SetPicture(pidlab::StepTestPicture picture);
  const pidlab::StepTestPicture& Picture() const { return picture_; }
  char DecimalSeparator() const { return decimal_sep_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  pidlab::StepTestPicture picture_;
  char decimal_sep_;
};
