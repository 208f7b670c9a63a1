#pragma once
// "Show step test…": a non-modal window with the step-test picture and its
// two ways out, "Save as PNG…" and "Save as SVG…". The loop keeps running
// while it is open; the window refreshes its picture when asked again.

#include <QDialog>
#include <QPushButton>
#include <functional>

#include "ui/StepTestPlot.h"

// A picture (PNG or SVG) that could not be written, in the window's message box.
inline constexpr const char* kPictureNotSavedMessage = "The picture could not be saved";

class StepTestDialog : public QDialog {
  Q_OBJECT

 public:
  // The window's save dialog (title, file suffix) -> chosen name or empty
  // when cancelled, and its message box.
  using AskName = std::function<QString(const QString& title, const QString& suffix)>;
  using Tell = std::function<void(const QString& message)>;
  StepTestDialog(AskName ask, Tell tell, char decimal_sep, QWidget* parent);

  // Shows the picture, opening the window or bringing it to the front.
  void ShowPicture(pidlab::StepTestPicture picture);

  // The picture at the plot's present size; false when the file was not written.
  bool SavePng(const QString& name) const;
  bool SaveSvg(const QString& name) const;

  StepTestPlot* Plot;
  QPushButton *SavePngButton, *SaveSvgButton, *CloseButton;

 private:
  void SaveAs(const QString& title, const QString& suffix,
              bool (StepTestDialog::*save)(const QString&) const);

  AskName ask_;
  Tell tell_;
};
