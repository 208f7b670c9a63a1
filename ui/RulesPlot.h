#pragma once
// The predicted responses of the chosen tuning rules, overlaid in distinct
// colours with a legend: y and u after a unit step of the reference (left)
// and after a unit step of the load at the process input (right), and, when
// the loop was stepped under one of the rules, its measured response per
// unit step laid over the reference panels in black.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

#include "tuning/MeasuredStep.h"
#include "tuning/PredictedResponse.h"

namespace pidlab {

struct RulesPlotCurve {
  QString name;
  QColor colour;
  ResponseTrace reference, load;
};

struct RulesPlotData {
  std::vector<RulesPlotCurve> curves;
  std::optional<MeasuredComparison> measured;
  QString empty_text = "No predicted responses";  // drawn when there are no curves
  QString caption;  // the model, h and N the curves were predicted on, below the axes
};

// The colour of the table's n-th rule (in the table's first order), told
// apart on white and from the measured curve's black.
QColor RuleColour(size_t n);
inline const QColor kMeasuredColour{0, 0, 0};

void PaintRulesPlot(QPainter& painter, const QRectF& area, const RulesPlotData& data, char decimal_sep);

}  // namespace pidlab

class RulesPlot : public QWidget {
 public:
  RulesPlot(char decimal_sep, QWidget* parent = nullptr);
  void SetData(pidlab::RulesPlotData data);
  const pidlab::RulesPlotData& Data() const { return data_; }
  char DecimalSeparator() const { return decimal_sep_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  pidlab::RulesPlotData data_;
  char decimal_sep_;
};
