#pragma once
// Small widgets of the window: coloured rectangles used as lamps and bars,
// labels that take a left click and a right-click menu, and the strip beside
// the reference bar that reports the pressed pixel row.

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "engine/ControllerState.h"

QColor ToQColor(pidlab::Colour c);
pidlab::Colour FromQColor(const QColor& c);

// A plain coloured rectangle, optionally framed. A double click arrives as a
// click followed by a double-click event, in that order: handlers rely on it.
class ColourBox : public QWidget {
  Q_OBJECT

 public:
  explicit ColourBox(QWidget* parent, bool framed = false);
  void SetColour(pidlab::Colour c);
  pidlab::Colour Face() const { return colour_; }
  // The text colour is kept with the face, as some lamps set both.
  void SetTextColour(pidlab::Colour c) { text_colour_ = c; }
  pidlab::Colour TextColour() const { return text_colour_; }

 signals:
  void clicked();
  void doubleClicked();
  void pressed(int y);  // any button, y the pixel row inside the box

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  pidlab::Colour colour_ = pidlab::Rgb(192, 192, 192);
  pidlab::Colour text_colour_ = pidlab::Rgb(0, 0, 0);
  bool framed_;
  bool swallow_release_ = false;  // the release that ends a double click is no click
};

// A label with a left click and a right-click pop-up.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickLabel(const QString& text, QWidget* parent);
  void SetColours(pidlab::Colour text, pidlab::Colour background);
  void SetTextColour(pidlab::Colour text);
  void SetBackground(pidlab::Colour background);

 signals:
  void clicked();
  void menuRequested(const QPoint& global_pos);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
};

// Text written by the program into an edit field, shown from its beginning
// (a long number then shows its leading digits, not its tail).
void SetFieldText(QLineEdit* edit, const QString& text);

// Text colour of an edit field (black: applied, red: changed since).
void SetTextColour(QLineEdit* edit, pidlab::Colour c);
pidlab::Colour TextColour(const QLineEdit* edit);

// Sizes a file dialog so that its list shows name, size, type and date
// uncut; a dialog that the desktop draws itself keeps its own size.
void FitFileDialog(QFileDialog& dialog);

// A read-out's label and value as the field can show them whole: every
// digit when they fit, else the value rounded to as many decimals as fit,
// else to as many significant digits (at least two), so that no digit is
// cut off at the field's edge.
QString FitReadOut(const QLineEdit* field, const QString& label, double v, char decimal_sep);
