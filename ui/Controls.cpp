/*
 * Converts the engine's packed colours to and from QColor and implements the window's small
 * widgets and field helpers. A ColourBox reports every press with its row, a left click released
 * inside it, and a double click. A flag makes the release that ends a double click emit nothing.
 * ClickLabel forwards left clicks and context-menu positions. FitReadOut measures the label and
 * value against the field's inner width and shortens the number until it fits or no shorter form
 * is left.
 */
#include "ui/Controls.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "engine/NumberText.h"

using pidlab::Colour;

// Red is read from bits 0–7, green from 8–15 and blue from 16–23, so 0x00FF00 gives pure green.
QColor ToQColor(Colour c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The inverse of ToQColor; the QColor's alpha is not carried over.
Colour FromQColor(const QColor& c) {
  return pidlab::Rgb(c.red(), c.green(), c.blue());
}

ColourBox::ColourBox(QWidget* parent, bool framed) : QWidget(parent), framed_(framed) {}

void ColourBox::SetColour(Colour c) {
  // An unchanged colour returns before update(), so no repaint is scheduled.
  if (c == colour_) return;
  colour_ = c;
  update();
}

void ColourBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(colour_));
  if (framed_) {
    p.setPen(Qt::black);
    // A one-pixel outline of rect() would reach one pixel past the right and bottom edges; the
    // adjusted rectangle keeps the frame inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void ColourBox::mousePressEvent(QMouseEvent* e) {
  // Emitted for every button on every press, before any click is decided; the row is truncated to
  // whole pixels.
  emit pressed(static_cast<int>(e->position().y()));
}

void ColourBox::mouseReleaseEvent(QMouseEvent* e) {
  // Qt delivers press, release, double-click, release: the first release emits clicked, the
  // double-click event sets this flag, and the last release clears it without emitting.
  if (swallow_release_) {
    swallow_release_ = false;
    return;
  }
  // Releasing outside the box, after dragging off it, cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void ColourBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  swallow_release_ = true;
  emit doubleClicked();
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Without auto-fill the Window colour set by SetBackground would not be painted behind the text.
  setAutoFillBackground(true);
}

void ClickLabel::SetTextColour(Colour text) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, ToQColor(text));
  setPalette(pal);
}

void ClickLabel::SetBackground(Colour background) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(background));
  setPalette(pal);
}

void ClickLabel::SetColours(Colour text, Colour background) {
  SetTextColour(text);
  SetBackground(background);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void ClickLabel::contextMenuEvent(QContextMenuEvent* e) {
  emit menuRequested(e->globalPos());
}

void SetTextColour(QLineEdit* edit, Colour c) {
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, ToQColor(c));
  edit->setPalette(pal);
}

Colour TextColour(const QLineEdit* edit) {
  return FromQColor(edit->palette().color(QPalette::Text));
}

void SetFieldText(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(0);
}

void FitFileDialog(QFileDialog& dialog) {
  // About 100 average characters: the four columns of the detail view with
  // a long name and a type such as "PNG image" unelided, beside the places.
  const int width = std::max(760, 100 * dialog.fontMetrics().averageCharWidth());
  // The width is at least 760, or more with wider fonts (an average character of 9 px gives 900);
  // expandedTo never shrinks the dialog below its size hint or 480 px in height.
  dialog.resize(dialog.sizeHint().expandedTo(QSize(width, 480)));
}

QString FitReadOut(const QLineEdit* field, const QString& label, double v, char decimal_sep) {
  QString text = label + QString::fromStdString(pidlab::FormatReal(v, decimal_sep));
  const QFontMetrics metrics(field->font());
  const int frame =
      field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
  const QMargins margins = field->textMargins();
  // The line edit keeps two pixels each side of its text.
  const int room = field->width() - 2 * frame - margins.left() - margins.right() - 4;
  // Volts: fewer decimals first, then fewer significant digits.
  for (int decimals = 6; decimals >= 0 && metrics.horizontalAdvance(text) > room; --decimals)
    text = label + QString::fromStdString(pidlab::FormatFixed(v, 7, decimals, decimal_sep));
  // Reached only when zero decimals still do not fit; if two significant digits are still too
  // wide, that text is returned anyway.
  for (int digits = 7; digits >= 2 && metrics.horizontalAdvance(text) > room; --digits)
    text = label + QString::fromStdString(pidlab::FormatGeneral(v, digits, decimal_sep));
  return text;
}
