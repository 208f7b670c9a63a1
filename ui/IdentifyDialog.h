#pragma once
// "Identify…": a non-modal window that fits a model to a record (the step
// test, a data-log file or the loop's last seconds), shows the measured and
// the model's y with the residual below, the parameters with their errors,
// the fit and the warnings, and with "Use this model" hands the model to the
// window, for the rules to work from. The loop runs on while it is open.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>

#include "tuning/Identify.h"
#include "ui/FigureFile.h"
#include "ui/IdentifyPlot.h"

// The sources, in the order of the dialog's list.
enum class IdentifySource { StepTest = 0, DataLogFile = 1, LoopSeconds = 2 };

// What the window hands the dialog for a fit.
struct FetchedRecord {
  std::string refusal;  // non-empty: no record, and why
  pidlab::IdentifyRecord record;
  QString source;           // for the headings: "the step-test record", "data log run1.txt", ...
  double c_h = 1;           // the window's c_h, for the two-level L
  bool free_start = false;  // a stretch of a running loop: need not begin at rest
};
using FetchIdentifyRecord =
    std::function<FetchedRecord(IdentifySource source, const QString& file, double seconds)>;
using AskOpenName = std::function<QString()>;

class IdentifyDialog : public QDialog {
  Q_OBJECT

 public:
  IdentifyDialog(FetchIdentifyRecord fetch, AskOpenName ask_open, AskImageName ask, TellMessage tell,
                 char decimal_sep, QWidget* parent);

  // Reads the fields, fetches the record and fits it; the result replaces the last.
  void Fit();
  const std::optional<pidlab::Identification>& Result() const { return result_; }
  // The model for the rules and where it came from, as "Use this model" hands it on.
  pidlab::RuleModel ModelForRules() const;
  // The model in the dialog is an integrator.
  bool ModelIsIntegrating() const;
  QString ModelSource() const;

  bool SavePlotPng(const QString& name) const;
  bool SavePlotSvg(const QString& name) const;

  QComboBox *SourceBox, *ModelBox;
  QLineEdit *FileEdit, *SecondsEdit, *FromEdit, *ToEdit;
  QPushButton *ChooseButton, *FitButton, *UseButton, *SavePngButton, *SaveSvgButton, *CloseButton;
  QPlainTextEdit* Text;
  IdentifyPlot* Plot;

 signals:
  // The model, with the two-level L, and its source in words.
  void ModelChosen(double k0, double L, double T, const QString& source);

 private:
  void ShowRefusal(const QString& why);
  void Paint(QPainter& painter, const QRectF& area) const;
  void UpdateFields();

  FetchIdentifyRecord fetch_;
  AskOpenName ask_open_;
  AskImageName ask_;
  TellMessage tell_;
  char decimal_sep_;
  std::optional<pidlab::Identification> result_;
  QString source_;
  double c_h_ = 1;
};
