#pragma once
// The identified model against its record: the measured y and the model's
// simulated y on one plot, the residual y - y_model below it on the same time
// axis. One painter function draws it on the screen, into a PNG image and
// into an SVG file alike.

#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

namespace pidlab {

struct IdentifyPicture {
  QString title;  // the model and its fit; empty: nothing fitted yet
  std::vector<double> t, y, y_model;
  QString note;  // shown instead of the curves when there are none
};

void PaintIdentifyPicture(QPainter& painter, const QRectF& area, const IdentifyPicture& p, char decimal_sep);

inline const QColor kPlotResidual{90, 90, 90};

}  // namespace pidlab

class IdentifyPlot : public QWidget {
 public:
  IdentifyPlot(char decimal_sep, QWidget* parent = nullptr);
  void SetPicture(pidlab::IdentifyPicture picture);
  const pidlab::IdentifyPicture& Picture() const { return picture_; }
  char DecimalSeparator() const { return decimal_sep_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  pidlab::IdentifyPicture picture_;
  char decimal_sep_;
};
