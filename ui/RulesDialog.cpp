/*
 * Shows the tuning rules of the model as a sortable table and plots the predicted curves of the
 * selected rows, with the measured response under the rule in force once the reference was
 * stepped. rows_ keeps the rows in the order given, and each table row's first cell stores its
 * index there (kIndexRole), so sorting never changes a rule's colour or which curve it draws.
 * FillTable rebuilds the table from rows_ and restores the selection by rule name. UpdatePlot and
 * SetMeasured both read rows_ and measured_. Choosing a row emits RuleChosen with the K, Ti and Td
 * stored in that row.
 */
#include "ui/RulesDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <set>

#include "engine/NumberText.h"

using namespace pidlab;

namespace {

// Sort keys beside the texts, so that numbers sort as numbers in either
// decimal separator and words ("unstable", "not settled") after them.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kRuleRole = Qt::UserRole + 1;   // K, Ti, Td of the row, on its first cell
constexpr int kIndexRole = Qt::UserRole + 2;  // the row's place in Rows(), on its first cell
// A word key of 1e300 and an infinite key of 1e299 give ascending order as numbers, then missing
// crossings, then words: gain margins 2.5, none and a refusal sort as 2.5, ∞, refusal.
constexpr double kWordKey = 1e300;
constexpr double kInfiniteKey = 1e299;  // a margin without a crossing: after every number

// Items that carry a sort key compare by it. The first column has no key, so it compares
// case-insensitively by text.
class SortItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(kKeyRole), b = other.data(kKeyRole);
    // Both keys must be present; a cell without a key falls back to text order.
    if (a.isValid() && b.isValid()) return a.toDouble() < b.toDouble();
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};

QString Qs(const std::string& s) {
  return QString::fromStdString(s);
}

// Returns one key per column, in column order. Column 0's entry is never stored, because FillTable
// sets keys only for c > 0.
std::array<double, kRuleColumns> SortKeys(const RuleRow& row) {
  const Prediction& p = row.prediction;
  // Response figures count only when nothing refused the prediction and the loop is stable, the
  // same test SetMeasured uses before it quotes predicted values.
  const bool figures = p.refusal.empty() && !p.unstable && p.reference.refusal.empty();
  const Robustness& r = p.robustness;
  const bool robust = r.refusal.empty();
  return {
      0,
      row.rule.K,
      row.rule.Ti,
      row.rule.Td,
      figures ? p.reference.overshoot : kWordKey,
      figures && p.reference.settling_time ? *p.reference.settling_time : kWordKey,
      figures ? p.reference.iae : kWordKey,
      figures ? p.load_iae : kWordKey,
      robust ? r.Ms : kWordKey,
      !robust         ? kWordKey
      : r.gain_margin ? *r.gain_margin
                      : kInfiniteKey,
      !robust              ? kWordKey
      : r.phase_margin_deg ? *r.phase_margin_deg
                           : kInfiniteKey,
  };
}

constexpr const char* kSvgTitle = "Predicted responses of the tuning rules";
constexpr const char* kSvgDescription =
    "Unit reference and load steps of the identified model under each rule, and the measured response";

}  // namespace

RulesDialog::RulesDialog(AskImageName ask, TellMessage tell, char decimal_sep, QWidget* parent)
    : QDialog(parent), ask_(std::move(ask)), tell_(std::move(tell)), decimal_sep_(decimal_sep) {
  setObjectName("RulesDialog");
  setWindowTitle("Tuning rules");
  setModal(false);
  Heading = new QLabel(this);
  Heading->setWordWrap(true);
  Note = new QLabel(this);
  Note->setWordWrap(true);
  Measured = new QLabel(this);
  Measured->setWordWrap(true);
  Measured->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The table must exist before SetMeasured at the end of the constructor, because that call
  // reaches UpdatePlot, which reads Table, Heading and Plot.
  Table = new QTableWidget(0, kRuleColumns, this);
  QStringList names;
  for (const char* name : kRuleColumnNames) names << QString::fromUtf8(name);
  Table->setHorizontalHeaderLabels(names);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows at once: their curves are drawn together.
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table->verticalHeader()->setVisible(false);
  // Unsorted at first: the window's rule, then the classic ones in their order.
  Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  Table->horizontalHeader()->setSortIndicatorShown(true);
  // Every header readable with its unit; the rule's names take what is left.
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Column 0 is set to stretch after the whole header was set to fit contents, so only the rule
  // column takes the leftover width.
  Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  const char* tips[kRuleColumns] = {
      "The window's own rule (c_K and its factors) and the classic rules; the colour of its curves",
      "Controller gain",
      "Integral time, s",
      "Derivative time, s",
      "Overshoot of a unit reference step, % of the step",
      "Settling time into +-2 % of a unit reference step, s",
      "Integral of |error| after a unit reference step, V s",
      "Integral of |error| after a unit load step at the process input, from rest, V s",
      "Maximum sensitivity: the largest 1/|1 + L| over frequency; 1.2 to 2 is usual, larger is less robust",
      "Gain margin: the factor by which the loop gain may grow before the loop oscillates",
      "Phase margin: the phase lag the loop may gain at its crossover before it oscillates, degrees",
  };
  for (int c = 0; c < kRuleColumns; ++c) Table->horizontalHeaderItem(c)->setToolTip(tips[c]);
  // The sort indicator is -1, so enabling sorting here keeps the inserted order until the operator
  // clicks a header.
  Table->setSortingEnabled(true);
  Plot = new RulesPlot(decimal_sep, this);
  Plot->setToolTip(
      "Predicted responses of the selected rows (all rows when none is selected); the measured "
      "response, dashed black, once a row is in force and the reference was stepped");
  ProposeButton = new QPushButton("Propose K, Ti, Td", this);
  ProposeButton->setToolTip(
      "Writes the selected row's K, Ti and Td into the fields in red; "
      "SetPar or the K, Ti and Td buttons apply them");
  SavePngButton = new QPushButton("Save plot as PNG…", this);
  SaveSvgButton = new QPushButton("Save plot as SVG…", this);
  CloseButton = new QPushButton("Close", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ProposeButton);
  buttons->addStretch(1);
  buttons->addWidget(SavePngButton);
  buttons->addWidget(SaveSvgButton);
  buttons->addWidget(CloseButton);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(Table);
  split->addWidget(Plot);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  split->setChildrenCollapsible(false);
  // Texts, table and plot scroll on a small screen; the buttons stay in view.
  auto* body = new QWidget;
  auto* body_layout = new QVBoxLayout(body);
  body_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->addWidget(Heading);
  body_layout->addWidget(split, 1);
  body_layout->addWidget(Measured);
  body_layout->addWidget(Note);
  Body = new QScrollArea(this);
  Body->setWidgetResizable(true);
  Body->setFrameShape(QFrame::NoFrame);
  Body->setWidget(body);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Body, 1);
  layout->addLayout(buttons);

  connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Choose(row); });
  connect(Table, &QTableWidget::itemSelectionChanged, this, [this] { UpdatePlot(); });
  // The current row wins when its first cell is selected. Otherwise the row of the first item
  // selectedItems returns is used, and with nothing selected nothing is emitted.
  connect(ProposeButton, &QPushButton::clicked, this, [this] {
    const int row = Table->currentRow();
    if (row >= 0 && Table->item(row, 0) && Table->item(row, 0)->isSelected()) {
      Choose(row);
      return;
    }
    const QList<QTableWidgetItem*> selected = Table->selectedItems();
    if (!selected.isEmpty()) Choose(selected.first()->row());
  });
  // The figure takes the plot widget's present size, so a saved file matches what is on screen.
  auto save = [this](const QString& title, const QString& suffix) {
    SaveFigureAs(ask_, tell_, title, suffix, Plot->size(), kSvgTitle, kSvgDescription,
                 [this](QPainter& p, const QRectF& a) { PaintPlot(p, a); });
  };
  connect(SavePngButton, &QPushButton::clicked, this, [save] { save("Save plot as PNG", "png"); });
  connect(SaveSvgButton, &QPushButton::clicked, this, [save] { save("Save plot as SVG", "svg"); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  // With rows_ still empty, this sets the label's hint and draws the plot's "No model, no
  // predictions" text.
  SetMeasured({}, std::nullopt);
}

void RulesDialog::SetCaption(const QString& caption) {
  caption_ = caption;
}

void RulesDialog::SetRules(const QString& heading, std::vector<RuleRow> rows, const QString& note) {
  Heading->setText(heading);
  Note->setText(note);
  rows_ = std::move(rows);
  FillTable();
}

void RulesDialog::ShowRules(const QString& heading, std::vector<RuleRow> rows, const QString& note) {
  SetRules(heading, std::move(rows), note);
  show();
}

void RulesDialog::FillTable() {
  // The selection is remembered by rule name, not by row number, because the rows may come back in
  // another order or number.
  std::set<QString> selected;
  for (const QTableWidgetItem* item : Table->selectedItems()) {
    if (item->column() == 0) selected.insert(item->text());
  }
  const QTableWidgetItem* current = Table->currentItem() ? Table->item(Table->currentRow(), 0) : nullptr;
  const QString current_name = current ? current->text() : QString();
  // Blocks itemSelectionChanged while the table is rebuilt, so UpdatePlot does not run on a
  // half-filled table; it is called once at the end instead.
  const QSignalBlocker quiet(Table);
  // Filled unsorted, then sorted as the header says.
  Table->setSortingEnabled(false);
  Table->clearContents();
  Table->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const RuleRow& row = rows_[static_cast<size_t>(r)];
    const auto texts = RuleRowTexts(row, decimal_sep_);
    const auto keys = SortKeys(row);
    for (int c = 0; c < kRuleColumns; ++c) {
      // The texts are formatted with the dialog's decimal separator, while the keys stay plain
      // doubles, so "1,5" and "1.5" sort alike.
      auto* item = new SortItem(QString::fromUtf8(texts[static_cast<size_t>(c)].c_str()));
      if (c > 0) {
        item->setData(kKeyRole, keys[static_cast<size_t>(c)]);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      } else {
        // Column 0 holds the rule's parameters, its index in rows_ and its colour, all keyed to r
        // (the order given), so the colour matches the curve UpdatePlot draws for index r.
        item->setData(kRuleRole, QVariantList{row.rule.K, row.rule.Ti, row.rule.Td});
        item->setData(kIndexRole, r);
        item->setData(Qt::DecorationRole, RuleColour(static_cast<size_t>(r)));
      }
      Table->setItem(r, c, item);
    }
  }
  // Re-enabling sorting sorts at once by the column the header shows, so the rows now stand in
  // their final places.
  Table->setSortingEnabled(true);
  Table->clearSelection();
  // The selection is restored after sorting, by looking up names in the sorted rows. If two rows
  // have the same name, both are selected.
  for (int r = 0; r < Table->rowCount(); ++r) {
    const QString name = Table->item(r, 0)->text();
    if (selected.count(name))
      Table->selectionModel()->select(Table->model()->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (name == current_name)
      Table->selectionModel()->setCurrentIndex(Table->model()->index(r, 0), QItemSelectionModel::NoUpdate);
  }
  UpdatePlot();
}

// Maps the selected rows back to indices in rows_ through kIndexRole. With nothing selected, every
// row is drawn.
void RulesDialog::UpdatePlot() {
  std::set<int> chosen;
  for (const QTableWidgetItem* item : Table->selectedItems()) {
    if (item->column() == 0) chosen.insert(item->data(kIndexRole).toInt());
  }
  RulesPlotData data;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const RuleRow& row = rows_[i];
    const bool in_force = measured_ && measured_->rule == row.rule.name;
    // The rule in force is always drawn, even when it is not selected. For example, with rows 2
    // and 5 selected and row 7's rule in force, curves 2, 5 and 7 are drawn.
    if (!chosen.empty() && !chosen.count(static_cast<int>(i)) && !in_force) continue;
    const Prediction& p = row.prediction;
    // Refused predictions and rows without a reference trace are left out, so the plot can have
    // fewer curves than the table has rows.
    if (!p.refusal.empty() || p.reference_trace.t.empty()) continue;
    data.curves.push_back({Qs(row.rule.name), RuleColour(i), p.reference_trace, p.load_trace});
  }
  data.measured = measured_;
  // The caption comes first, then one space, then the heading. An empty caption leaves the heading
  // alone.
  data.caption = (caption_.isEmpty() ? QString() : caption_ + " ") + Heading->text();
  if (rows_.empty()) data.empty_text = "No model, no predictions";
  Plot->SetData(std::move(data));
}

// Stores the rule in force and its measurement, updates the text under the table, and redraws the
// plot, because the measured curve and the in-force row both depend on them.
void RulesDialog::SetMeasured(const QString& in_force, std::optional<MeasuredComparison> measured) {
  in_force_ = in_force;
  measured_ = std::move(measured);
  const char sep = decimal_sep_;
  auto num = [sep](double v) { return Qs(FormatGeneral(v, 4, sep)); };
  if (!measured_) {
    Measured->setText(
        in_force.isEmpty()
            ? "Measured against predicted: propose a row, apply it with SetPar and step the reference; "
              "the loop's response is then laid over the prediction."
            : QString("%1 is in force: step the reference to compare the loop's response with its "
                      "prediction.")
                  .arg(in_force));
    UpdatePlot();
    return;
  }
  const MeasuredComparison& m = *measured_;
  QString text = QString("Measured under %1: reference step %2 → %3 V at t = %4 s")
                     .arg(Qs(m.rule), num(m.ref_before), num(m.ref_after), num(m.t_step));
  // While the record is still filling, the text shows how far it has run: the last sample time (0
  // when there is none yet) out of the record's length.
  if (!m.complete)
    text += QString(" (recording, %1 of %2 s)").arg(num(m.t.empty() ? 0 : m.t.back()), num(m.phase));
  // Finds the row whose name matches the measured rule. The last match wins, and with no match, no
  // predicted values are quoted.
  const RuleRow* row = nullptr;
  for (const RuleRow& r : rows_) {
    if (r.rule.name == m.rule) row = &r;
  }
  const StepMetrics& mm = m.metrics;
  if (!mm.refusal.empty()) {
    text += ": " + Qs(mm.refusal) + ".";
  } else {
    const Prediction* p = row ? &row->prediction : nullptr;
    // Same test as SortKeys' figures, so a quoted prediction never comes from a refused or
    // unstable row.
    const bool predicted = p && p->refusal.empty() && !p->unstable && p->reference.refusal.empty();
    auto settling = [&num](const std::optional<double>& s) {
      return s ? num(*s) + " s" : QString("not settled");
    };
    text += QString(": overshoot %1 %").arg(Qs(PercentText(mm.overshoot, sep)));
    if (predicted) text += QString(" (predicted %1 %)").arg(Qs(PercentText(p->reference.overshoot, sep)));
    text += ", settling " + settling(mm.settling_time);
    if (predicted) text += " (predicted " + settling(p->reference.settling_time) + ")";
    text += QString(", IAE per unit step %1 V·s").arg(num(m.iae_per_unit));
    if (predicted) text += QString(" (predicted %1 V·s)").arg(num(p->reference.iae));
    text += ".";
  }
  Measured->setText(text);
  UpdatePlot();
}

// Reads the first cell of the row as it now stands after sorting. With no item there, it returns a
// default RuleProposal. If the stored list does not hold three values, K, Ti and Td keep their
// defaults.
RuleProposal RulesDialog::RuleAt(int row) const {
  RuleProposal p;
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
  // Selecting the row fires itemSelectionChanged, which redraws the plot before the proposal is
  // emitted.
  Table->selectRow(row);
  const RuleProposal p = RuleAt(row);
  emit RuleChosen(Qs(p.name), p.K, p.Ti, p.Td);
}

void RulesDialog::PaintPlot(QPainter& painter, const QRectF& area) const {
  // Paints from the data last handed to the plot, so PNG and SVG files show what the widget shows.
  PaintRulesPlot(painter, area, Plot->Data(), decimal_sep_);
}

bool RulesDialog::SavePlotPng(const QString& name) const {
  return SaveFigurePng(name, Plot->size(), [this](QPainter& p, const QRectF& a) { PaintPlot(p, a); });
}

bool RulesDialog::SavePlotSvg(const QString& name) const {
  return SaveFigureSvg(name, Plot->size(), kSvgTitle, kSvgDescription,
                       [this](QPainter& p, const QRectF& a) { PaintPlot(p, a); });
}
