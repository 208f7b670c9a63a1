/*
 * Shows a recorded step response with its fitted first-order model with dead time in a non-modal
 * window, and saves that figure as PNG or SVG. The plot widget holds the picture and the decimal
 * separator. The save paths paint from those at the plot's present size, so files match the
 * screen.
 */
#include "ui/StepTestDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr const char* kSvgTitle = "Step test";
constexpr const char* kSvgDescription =
    "Recorded step response with the fitted first-order model with dead time";
}  // namespace

StepTestDialog::StepTestDialog(AskImageName ask, TellMessage tell, char decimal_sep, QWidget* parent)
    : QDialog(parent), ask_(std::move(ask)), tell_(std::move(tell)) {
  setObjectName("StepTestDialog");
  setWindowTitle("Step test");
  setModal(false);
  // The plot starts with an empty picture until SetPicture or ShowPicture supplies one.
  Plot = new StepTestPlot({}, decimal_sep, this);
  SavePngButton = new QPushButton("Save as PNG…", this);
  SaveSvgButton = new QPushButton("Save as SVG…", this);
  CloseButton = new QPushButton("Close", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SavePngButton);
  buttons->addWidget(SaveSvgButton);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Plot, 1);
  layout->addLayout(buttons);
  resize(760, 540);
  connect(SavePngButton, &QPushButton::clicked, this, [this] { SaveAs("Save step test as PNG", "png"); });
  connect(SaveSvgButton, &QPushButton::clicked, this, [this] { SaveAs("Save step test as SVG", "svg"); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
}

// Unlike SetPicture, which only replaces the picture, this also brings the window forward and
// gives it the focus.
void StepTestDialog::ShowPicture(pidlab::StepTestPicture picture) {
  SetPicture(std::move(picture));
  show();
  raise();
  activateWindow();
}

void StepTestDialog::SetPicture(pidlab::StepTestPicture picture) {
  Plot->SetPicture(std::move(picture));
}

// Reads the picture and the separator back from the plot, so every file matches what is on show.
void StepTestDialog::Paint(QPainter& painter, const QRectF& area) const {
  pidlab::PaintStepTestPicture(painter, area, Plot->Picture(), Plot->DecimalSeparator());
}

bool StepTestDialog::SavePng(const QString& name) const {
  return SaveFigurePng(name, Plot->size(), [this](QPainter& p, const QRectF& a) { Paint(p, a); });
}

bool StepTestDialog::SaveSvg(const QString& name) const {
  return SaveFigureSvg(name, Plot->size(), kSvgTitle, kSvgDescription,
                       [this](QPainter& p, const QRectF& a) { Paint(p, a); });
}

// Goes through the dialog's ask and tell callbacks for the file name and for messages, and paints
// through Paint.
void StepTestDialog::SaveAs(const QString& title, const QString& suffix) {
  SaveFigureAs(ask_, tell_, title, suffix, Plot->size(), kSvgTitle, kSvgDescription,
               [this](QPainter& p, const QRectF& a) { Paint(p, a); });
}
