#include "ui/StepTestDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QSvgGenerator>
#include <QVBoxLayout>

StepTestDialog::StepTestDialog(AskName ask, Tell tell, char decimal_sep, QWidget* parent)
    : QDialog(parent), ask_(std::move(ask)), tell_(std::move(tell)) {
  setObjectName("StepTestDialog");
  setWindowTitle("Step test");
  setModal(false);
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
  connect(SavePngButton, &QPushButton::clicked, this,
          [this] { SaveAs("Save step test as PNG", "png", &StepTestDialog::SavePng); });
  connect(SaveSvgButton, &QPushButton::clicked, this,
          [this] { SaveAs("Save step test as SVG", "svg", &StepTestDialog::SaveSvg); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
}

void StepTestDialog::ShowPicture(pidlab::StepTestPicture picture) {
  Plot->SetPicture(std::move(picture));
  show();
  raise();
  activateWindow();
}

bool StepTestDialog::SavePng(const QString& name) const {
  QImage image(Plot->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    pidlab::PaintStepTestPicture(painter, QRectF(image.rect()), Plot->Picture(), Plot->DecimalSeparator());
  }
  return image.save(name, "PNG");
}

bool StepTestDialog::SaveSvg(const QString& name) const {
  QSvgGenerator svg;
  svg.setFileName(name);
  svg.setSize(Plot->size());
  svg.setViewBox(QRect(QPoint(0, 0), Plot->size()));
  svg.setTitle("Step test");
  svg.setDescription("Recorded step response with the fitted first-order model with dead time");
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  pidlab::PaintStepTestPicture(painter, QRectF(QPoint(0, 0), Plot->size()), Plot->Picture(),
                               Plot->DecimalSeparator());
  if (!painter.end()) return false;
  // The generator reports no write error of its own: look at the result.
  return QFileInfo(name).size() > 0;
}

void StepTestDialog::SaveAs(const QString& title, const QString& suffix,
                            bool (StepTestDialog::*save)(const QString&) const) {
  const QString name = ask_(title, suffix);
  if (name.isEmpty()) return;
  if (!(this->*save)(name)) tell_(kPictureNotSavedMessage);
}
