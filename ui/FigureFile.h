#pragma once
// A figure of the window's dialogs written to a file: the same painter code
// draws it on the screen, into a PNG image and into an SVG file.

#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

// A picture (PNG or SVG) that could not be written, in the window's message box.
inline constexpr const char* kPictureNotSavedMessage = "The picture could not be saved";

// The window's save dialog (title, file suffix) -> chosen name or empty when
// cancelled, and its message box: the dialogs ask through these.
using AskImageName = std::function<QString(const QString& title, const QString& suffix)>;
using TellMessage = std::function<void(const QString& message)>;

using PaintFigure = std::function<void(QPainter&, const QRectF&)>;

// On white, at `size` pixels; false when the file was not written.
bool SaveFigurePng(const QString& name, QSize size, const PaintFigure& paint);
bool SaveFigureSvg(const QString& name, QSize size, const QString& title, const QString& description,
                   const PaintFigure& paint);

// Asks for a name with `ask`, writes the figure as PNG or SVG by the suffix,
// and tells when it could not be written. Nothing when cancelled.
void SaveFigureAs(const AskImageName& ask, const TellMessage& tell, const QString& title,
                  const QString& suffix, QSize size, const QString& svg_title, const QString& svg_description,
                  const PaintFigure& paint);
