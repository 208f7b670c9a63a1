#include "ui/ChartWidget.h"

#include <QPaintEvent>
#include <QPainter>

ChartWidget::ChartWidget(const pidlab::StripChart* chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  setFixedSize(chart_->Image().size() / chart_->Scale());
  // The image covers every pixel of the widget: no background to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartWidget::Refresh(const QRect& changed) {
  update(chart_->ToLogical(changed));
}

void ChartWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  // The image's pixels of the area, one for one on a screen of the chart's scale.
  const int k = chart_->Scale();
  painter.drawImage(QRectF(area), chart_->Image(),
                    QRectF(area.x() * k, area.y() * k, area.width() * k, area.height() * k));
}
