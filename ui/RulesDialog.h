#pragma once
// "Compare tuning rules…": a non-modal window with the window's rule and the
// classic rules side by side, each with its predicted response (overshoot,
// settling time, IAE of a unit reference step and of a unit load step) and
// the robustness of its loop, sortable by any column; below the table, the
// predicted curves of the selected rows, and the loop's measured response
// once a row is in force and the reference was stepped. Choosing a row
// proposes its K, Ti and Td; the window writes them into its fields in red,
// to be applied as any proposal. The window refills it whenever the model
// changes.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <optional>
#include <vector>

#include "tuning/MeasuredStep.h"
#include "tuning/PredictedResponse.h"
#include "ui/FigureFile.h"
#include "ui/RulesPlot.h"

class RulesDialog : public QDialog {
  Q_OBJECT

 public:
  RulesDialog(AskImageName ask, TellMessage tell, char decimal_sep, QWidget* parent);

  // Fills the table (sorted as the operator last chose, the selected rules
  // kept selected) and the plot, leaving the focus where it is. With no rows,
  // the note says why.
  void SetRules(const QString& heading, std::vector<pidlab::RuleRow> rows, const QString& note);
  // SetRules, then shows it, without raising it or taking the focus: the
  // rows arrive while the operator works elsewhere.
  void ShowRules(const QString& heading, std::vector<pidlab::RuleRow> rows, const QString& note);
  // Said before the heading under the plot, in the dialog and in a saved
  // figure (the relay's Ku, Pu and model); the heading names the model, h and N.
  void SetCaption(const QString& caption);
  // The rows as given, before sorting.
  const std::vector<pidlab::RuleRow>& Rows() const { return rows_; }

  // The rule the controller holds (empty: none of the rows) and its measured
  // response, if the reference was stepped under it.
  void SetMeasured(const QString& in_force, std::optional<pidlab::MeasuredComparison> measured);

  // The rule of a table row as it now stands (after sorting).
  pidlab::RuleProposal RuleAt(int row) const;
  // Chooses a row, as a double click on it does.
  void Choose(int row);

  // The plot at its present size; false when the file was not written.
  bool SavePlotPng(const QString& name) const;
  bool SavePlotSvg(const QString& name) const;

  QLabel *Heading, *Note, *Measured;
  QTableWidget* Table;
  RulesPlot* Plot;
  QPushButton *ProposeButton, *SavePngButton, *SaveSvgButton, *CloseButton;
  QScrollArea* Body;  // everything but the buttons

 signals:
  void RuleChosen(const QString& name, double K, double Ti, double Td);

 private:
  void FillTable();
  void UpdatePlot();
  void PaintPlot(QPainter& painter, const QRectF& area) const;

  AskImageName ask_;
  TellMessage tell_;
  char decimal_sep_;
  std::vector<pidlab::RuleRow> rows_;
  QString in_force_;
  std::optional<pidlab::MeasuredComparison> measured_;
  QString caption_;
};
