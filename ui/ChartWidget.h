#pragma once
// Shows the strip chart's image at 1:1. The chart paints into its image during
// the tick; the widget only copies the changed band to the screen. No signals
// or slots of its own, hence no Q_OBJECT.

#include <QRect>
#include <QWidget>

#include "ui/StripChart.h"

class ChartWidget : public QWidget {
 public:
  // Takes the image's size and keeps it; `chart` must outlive the widget.
  explicit ChartWidget(const pidlab::StripChart* chart, QWidget* parent = nullptr);

  // Schedules a repaint of `changed` (image coordinates) and nothing else.
  void Refresh(const QRect& changed);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const pidlab::StripChart* chart_;
};
