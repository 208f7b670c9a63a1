#pragma once
// "Compare tuning rules…": a non-modal window with the window's rule and the
// classic rules side by side, each with its predicted response (overshoot,
// settling time, IAE of a unit reference step and of a unit load step),
// sortable by any column. Choosing a row proposes its K, Ti and Td; the
// window writes them into its fields in red, to be applied as any proposal.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <vector>

#include "tuning/PredictedResponse.h"

class RulesDialog : public QDialog {
  Q_OBJECT

 public:
  RulesDialog(char decimal_sep, QWidget* parent);

  // Fills the table (sorted as the operator last chose) and opens the window
  // or brings it to the front. With no rows, the note says why.
  void ShowRules(const QString& heading, const std::vector<pidlab::RuleRow>& rows, const QString& note);

  // The rule of a table row as it now stands (after sorting).
  pidlab::RuleProposal RuleAt(int row) const;
  // Chooses a row, as a double click on it does.
  void Choose(int row);

  QLabel *Heading, *Note;
  QTableWidget* Table;
  QPushButton *ProposeButton, *CloseButton;

 signals:
  void RuleChosen(double K, double Ti, double Td);

 private:
  char decimal_sep_;
};
