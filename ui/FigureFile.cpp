/*
 * Writes a figure into a PNG or SVG file. A paint callback draws it, so the screen and both files
 * share one drawing. SaveFigureAs asks for a name, picks the format by the suffix and reports a
 * failed write.
 */
#include "ui/FigureFile.h"

#include <QFileInfo>
#include <QImage>
#include <QSvgGenerator>

bool SaveFigurePng(const QString& name, QSize size, const PaintFigure& paint) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paint(painter, QRectF(image.rect()));
  }
  return image.save(name, "PNG");
}

bool SaveFigureSvg(const QString& name, QSize size, const QString& title, const QString& description,
                   const PaintFigure& paint) {
  QSvgGenerator svg;
  svg.setFileName(name);
  svg.setSize(size);
  // The view box equals the size, so one painter unit is one SVG user unit.
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(title);
  svg.setDescription(description);
  QPainter painter;
  // begin() fails when the generator cannot open its output, and nothing is written.
  if (!painter.begin(&svg)) return false;
  paint(painter, QRectF(QPoint(0, 0), size));
  if (!painter.end()) return false;
  // The generator reports no write error of its own: look at the result.
  return QFileInfo(name).size() > 0;
}

void SaveFigureAs(const AskImageName& ask, const TellMessage& tell, const QString& title,
                  const QString& suffix, QSize size, const QString& svg_title, const QString& svg_description,
                  const PaintFigure& paint) {
  const QString name = ask(title, suffix);
  if (name.isEmpty()) return;
  // Any suffix other than "svg" writes a PNG.
  const bool saved = suffix == "svg" ? SaveFigureSvg(name, size, svg_title, svg_description, paint)
                                     : SaveFigurePng(name, size, paint);
  if (!saved) tell(kPictureNotSavedMessage);
}
