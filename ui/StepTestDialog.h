#pragma once
// "Show step test…": a non-modal window with the step-test picture and its
// two ways out, "Save as PNG…" and "Save as SVG…". The loop keeps running
// while it is open, and the picture follows the record: it grows during a
// test and changes with the model.

#include <QDialog>
#include <QPushButton>

#include "ui/FigureFile.h"
#include "ui/StepTestPlot.h"

class StepTestDialog : public QDialog {
  Q_OBJECT

 public:
  StepTestDialog(AskImageName ask, TellMessage tell, char decimal_sep, QWidget* parent);

  // Shows the picture, opening the window or bringing it to the front.
  void ShowPicture(pidlab::StepTestPicture picture);
  // Replaces the picture of the open window, leaving the focus where it is.
  void SetPicture(pidlab::StepTestPicture picture);

  // The picture at the plot's present size; false when the file was not written.
  bool SavePng(const QString& name) const;
  bool SaveSvg(const QString& name) const;

  StepTestPlot* Plot;
  QPushButton *SavePngButton, *SaveSvgButton, *CloseButton;

 private:
  void SaveAs(const QString& title, const QString& suffix);
  void Paint(QPainter& painter, const QRectF& area) const;

  AskImageName ask_;
  TellMessage tell_;
};
