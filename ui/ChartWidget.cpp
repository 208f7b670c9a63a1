#include "ui/ChartWidget.h"

#include <QPaintEvent>
#include <QPainter>

ChartWidget::ChartWidget(const pidlab::StripChart* chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  setFixedSize(chart_->Image().size());
  // The image covers every pixel of the widget: no background to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartWidget::Refresh(const QRect& changed) {
  update(changed);
}

void ChartWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area.topLeft(), chart_->Image(), area);
}
