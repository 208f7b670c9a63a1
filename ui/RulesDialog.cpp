#include "ui/RulesDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace {

// Sort keys beside the texts, so that numbers sort as numbers in either
// decimal separator and words ("unstable", "not settled") after them.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kRuleRole = Qt::UserRole + 1;  // K, Ti, Td of the row, on its first cell
constexpr double kWordKey = 1e300;

class SortItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(kKeyRole), b = other.data(kKeyRole);
    if (a.isValid() && b.isValid()) return a.toDouble() < b.toDouble();
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

RulesDialog::RulesDialog(char decimal_sep, QWidget* parent) : QDialog(parent), decimal_sep_(decimal_sep) {
  setObjectName("RulesDialog");
  setWindowTitle("Tuning rules");
  setModal(false);
  Heading = new QLabel(this);
  Heading->setWordWrap(true);
  Note = new QLabel(this);
  Note->setWordWrap(true);
  Table = new QTableWidget(0, pidlab::kRuleColumns, this);
  QStringList names;
  for (const char* name : pidlab::kRuleColumnNames) names << name;
  Table->setHorizontalHeaderLabels(names);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->verticalHeader()->setVisible(false);
  // Unsorted at first: the window's rule, then the classic ones in their order.
  Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  Table->horizontalHeader()->setSortIndicatorShown(true);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  const char* tips[pidlab::kRuleColumns] = {
      "The window's own rule (c_K and its factors) and the classic rules",
      "Controller gain",
      "Integral time, s",
      "Derivative time, s",
      "Overshoot of a unit reference step, % of the step",
      "Settling time into +-2 % of a unit reference step, s",
      "Integral of |error| after a unit reference step, V s",
      "Integral of |error| after a unit load step at the process input, V s",
  };
  for (int c = 0; c < pidlab::kRuleColumns; ++c) Table->horizontalHeaderItem(c)->setToolTip(tips[c]);
  Table->setSortingEnabled(true);
  ProposeButton = new QPushButton("Propose K, Ti, Td", this);
  ProposeButton->setToolTip(
      "Writes the selected row's K, Ti and Td into the fields in red; "
      "SetPar or the K, Ti and Td buttons apply them");
  CloseButton = new QPushButton("Close", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ProposeButton);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Heading);
  layout->addWidget(Table, 1);
  layout->addWidget(Note);
  layout->addLayout(buttons);
  resize(760, 380);

  connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Choose(row); });
  connect(ProposeButton, &QPushButton::clicked, this, [this] {
    const QList<QTableWidgetItem*> selected = Table->selectedItems();
    if (!selected.isEmpty()) Choose(selected.first()->row());
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
}

void RulesDialog::ShowRules(const QString& heading, const std::vector<pidlab::RuleRow>& rows,
                            const QString& note) {
  Heading->setText(heading);
  Note->setText(note);
  // Filled unsorted, then sorted as the header says.
  Table->setSortingEnabled(false);
  Table->clearContents();
  Table->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const pidlab::RuleRow& row = rows[static_cast<size_t>(r)];
    const auto texts = pidlab::RuleRowTexts(row, decimal_sep_);
    const pidlab::Prediction& p = row.prediction;
    const bool figures = p.refusal.empty() && !p.unstable && p.reference.refusal.empty();
    const double keys[pidlab::kRuleColumns] = {
        0,
        row.rule.K,
        row.rule.Ti,
        row.rule.Td,
        figures ? p.reference.overshoot : kWordKey,
        figures && p.reference.settling_time ? *p.reference.settling_time : kWordKey,
        figures ? p.reference.iae : kWordKey,
        figures ? p.load_iae : kWordKey,
    };
    for (int c = 0; c < pidlab::kRuleColumns; ++c) {
      auto* item = new SortItem(QString::fromStdString(texts[static_cast<size_t>(c)]));
      if (c > 0) {
        item->setData(kKeyRole, keys[c]);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      } else {
        item->setData(kRuleRole, QVariantList{row.rule.K, row.rule.Ti, row.rule.Td});
      }
      Table->setItem(r, c, item);
    }
  }
  Table->setSortingEnabled(true);
  show();
  raise();
  activateWindow();
}

pidlab::RuleProposal RulesDialog::RuleAt(int row) const {
  pidlab::RuleProposal p;
  const QTableWidgetItem* first = Table->item(row, 0);
  if (!first) return p;
  const QVariantList v = first->data(kRuleRole).toList();
  p.name = first->text().toStdString();
  if (v.size() == 3) {
    p.K = v[0].toDouble();
    p.Ti = v[1].toDouble();
    p.Td = v[2].toDouble();
  }
  return p;
}

void RulesDialog::Choose(int row) {
  if (!Table->item(row, 0)) return;
  Table->selectRow(row);
  const pidlab::RuleProposal p = RuleAt(row);
  emit RuleChosen(p.K, p.Ti, p.Td);
}
