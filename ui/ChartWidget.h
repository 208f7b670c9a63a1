#pragma once
// Shows the strip chart's image, one image pixel per device pixel on a
// screen whose pixel ratio is the chart's scale. The chart paints into its image during
// the tick; the widget only copies the changed band to the screen. No signals
// or slots of its own, hence no Q_OBJECT.

#include <QRect>
#include <QWidget>

#include "ui/StripChart.h"

class ChartWidget : public QWidget {
 public:
  // Takes the chart's logical size and keeps it; `chart` must outlive the widget.
  explicit ChartWidget(const pidlab::StripChart* chart, QWidget* parent = nullptr);

  // Schedules a repaint of `changed` (image pixels) and nothing else.
  void Refresh(const QRect& changed);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const pidlab::StripChart* chart_;
};
