/*
 * A non-modal dialog that fetches a record from one of three sources through fetch_ and fits a
 * process model of the chosen structure, optionally over a time window. It shows the result as
 * text and as a plot of measured against model output. It can pass the model on with ModelChosen
 * or save the plot. Fit stores result_ only on success; ShowRefusal clears it. The Use button's
 * enabled state tracks result_. The combo-box indices are cast straight to IdentifySource and
 * indexed into kChoices, so the item order must match them.
 */
#include "ui/IdentifyDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <tuple>

#include "engine/NumberText.h"
#include "tuning/ResponseMetrics.h"

using namespace pidlab;

namespace {

constexpr const char* kSvgTitle = "Identification";
constexpr const char* kSvgDescription =
    "Measured y and the identified model's simulated y, with the residual below";
// Prefills the seconds field, and is the value Fit passes to fetch_ for every source other than
// the loop's last seconds.
constexpr double kDefaultSeconds = 120;

QString Qs(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

IdentifyDialog::IdentifyDialog(FetchIdentifyRecord fetch, AskOpenName ask_open, AskImageName ask,
                               TellMessage tell, char decimal_sep, QWidget* parent)
    : QDialog(parent),
      fetch_(std::move(fetch)),
      ask_open_(std::move(ask_open)),
      ask_(std::move(ask)),
      tell_(std::move(tell)),
      decimal_sep_(decimal_sep) {
  setObjectName("IdentifyDialog");
  setWindowTitle("Identify the process");
  setModal(false);
  SourceBox = new QComboBox(this);
  // UpdateFields and Fit cast this index to IdentifySource, so these items must stay in the enum's
  // order.
  SourceBox->addItems({"Step-test record", "Data-log file", "The loop's last seconds"});
  FileEdit = new QLineEdit(this);
  ChooseButton = new QPushButton("Choose…", this);
  SecondsEdit = new QLineEdit(Qs(FormatReal(kDefaultSeconds, decimal_sep)), this);
  ModelBox = new QComboBox(this);
  // These items must stay in the order of kChoices in Fit.
  ModelBox->addItems({"auto", "FOPDT", "SOPDT", "integrating"});
  FromEdit = new QLineEdit(this);
  ToEdit = new QLineEdit(this);
  FromEdit->setPlaceholderText("start of the record");
  ToEdit->setPlaceholderText("end of the record");
  FitButton = new QPushButton("Fit", this);
  UseButton = new QPushButton("Use this model", this);
  // Enabled only once a fit has succeeded, and disabled again by each refusal.
  UseButton->setEnabled(false);
  SavePngButton = new QPushButton("Save as PNG…", this);
  SaveSvgButton = new QPushButton("Save as SVG…", this);
  CloseButton = new QPushButton("Close", this);
  Text = new QPlainTextEdit(this);
  Text->setReadOnly(true);
  Text->setMaximumHeight(150);
  Plot = new IdentifyPlot(decimal_sep, this);

  auto* file_row = new QHBoxLayout;
  file_row->addWidget(FileEdit, 1);
  file_row->addWidget(ChooseButton);
  auto* window_row = new QHBoxLayout;
  window_row->addWidget(new QLabel("from", this));
  window_row->addWidget(FromEdit);
  window_row->addWidget(new QLabel("to", this));
  window_row->addWidget(ToEdit);
  window_row->addWidget(new QLabel("s", this));
  auto* form = new QFormLayout;
  form->addRow("Source", SourceBox);
  form->addRow("Data log", file_row);
  form->addRow("Last seconds (s)", SecondsEdit);
  form->addRow("Structure", ModelBox);
  form->addRow("Time window", window_row);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FitButton);
  buttons->addWidget(UseButton);
  buttons->addWidget(SavePngButton);
  buttons->addWidget(SaveSvgButton);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Text);
  layout->addWidget(Plot, 1);
  layout->addLayout(buttons);
  resize(780, 720);

  connect(SourceBox, &QComboBox::currentIndexChanged, this, [this] { UpdateFields(); });
  connect(ChooseButton, &QPushButton::clicked, this, [this] {
    // With no ask_open_ callback, or a cancelled choice, the file field keeps its text.
    const QString name = ask_open_ ? ask_open_() : QString();
    if (!name.isEmpty()) FileEdit->setText(name);
  });
  connect(FitButton, &QPushButton::clicked, this, [this] { Fit(); });
  connect(UseButton, &QPushButton::clicked, this, [this] {
    // Guards against a click arriving without a model.
    if (!result_) return;
    const RuleModel m = ModelForRules();
    emit ModelChosen(m.k0, m.L, m.T, ModelSource());
  });
  // Both save buttons draw the same figure, sized as the plot stands on the screen.
  const auto paint = [this](QPainter& p, const QRectF& a) { Paint(p, a); };
  connect(SavePngButton, &QPushButton::clicked, this, [this, paint] {
    SaveFigureAs(ask_, tell_, "Save identification as PNG", "png", Plot->size(), kSvgTitle, kSvgDescription,
                 paint);
  });
  connect(SaveSvgButton, &QPushButton::clicked, this, [this, paint] {
    SaveFigureAs(ask_, tell_, "Save identification as SVG", "svg", Plot->size(), kSvgTitle, kSvgDescription,
                 paint);
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  // Sets the fields' enabled state for the initial source before any signal fires.
  UpdateFields();
}

void IdentifyDialog::UpdateFields() {
  const auto source = static_cast<IdentifySource>(SourceBox->currentIndex());
  FileEdit->setEnabled(source == IdentifySource::DataLogFile);
  ChooseButton->setEnabled(source == IdentifySource::DataLogFile);
  SecondsEdit->setEnabled(source == IdentifySource::LoopSeconds);
}

void IdentifyDialog::ShowRefusal(const QString& why) {
  result_.reset();
  UseButton->setEnabled(false);
  Text->setPlainText("No model: " + why);
  // The plot is emptied of data and shows "No model".
  Plot->SetPicture({{}, {}, {}, {}, "No model"});
}

void IdentifyDialog::Fit() {
  IdentifyOptions o;
  constexpr std::array kChoices{ModelChoice::Auto, ModelChoice::Fopdt, ModelChoice::Sopdt,
                                ModelChoice::Integrating};
  // The clamp maps an out-of-range index to the nearest valid one; −1, no selection, becomes auto.
  o.model = kChoices[static_cast<size_t>(std::clamp(ModelBox->currentIndex(), 0, 3))];
  // An empty field leaves its has_ flag false, so the record's own edge applies for that end.
  for (auto [edit, has, value, name] :
       {std::tuple{FromEdit, &o.has_from, &o.from, "from"}, std::tuple{ToEdit, &o.has_to, &o.to, "to"}}) {
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) continue;
    const Parsed<double> v = ParseReal(text, decimal_sep_);
    // The first unreadable field refuses the whole fit; the message is prefixed with the field's
    // name, such as "from: ", followed by the parser's text.
    if (!v) return ShowRefusal(QString("%1: %2").arg(name, Qs(v.message)));
    *has = true;
    *value = *v.value;
  }
  double seconds = kDefaultSeconds;
  const auto source = static_cast<IdentifySource>(SourceBox->currentIndex());
  if (source == IdentifySource::LoopSeconds) {
    const Parsed<double> v = ParseReal(SecondsEdit->text().trimmed().toStdString(), decimal_sep_);
    if (!v) return ShowRefusal("last seconds: " + Qs(v.message));
    // Written as !(v > 0) so that NaN is refused along with zero and negative values.
    if (!(*v.value > 0)) return ShowRefusal("last seconds: give a time above 0 s");
    seconds = *v.value;
  }
  // The file name is passed whatever the source; the seconds are the default unless the loop's
  // source is chosen.
  const FetchedRecord fetched = fetch_(source, FileEdit->text(), seconds);
  if (!fetched.refusal.empty()) return ShowRefusal(Qs(fetched.refusal));
  o.free_start = fetched.free_start;
  Identification id = Identify(fetched.record, o, decimal_sep_);
  if (!id.refusal.empty()) return ShowRefusal(Qs(id.refusal));
  // source_ and c_h_ change only after a successful identification, together with result_.
  source_ = fetched.source;
  c_h_ = fetched.c_h;
  QStringList lines{"record: " + source_};
  for (const std::string& line : IdentificationLines(id, c_h_, decimal_sep_)) lines << Qs(line);
  Text->setPlainText(lines.join('\n'));
  const IdentifiedModel& m = id.model;
  const char sep = decimal_sep_;
  // Example: an FOPDT fit gives "<kind>: k = …, T = … s, tau = … s; fit … %". SOPDT shows T1 and
  // T2 instead of T; the integrating model shows only k and tau.
  QString title = QString("%1: k = %2").arg(ModelKindName(m.kind), Qs(FigureText(m.k.value, sep)));
  if (m.kind == ModelKind::Fopdt) title += ", T = " + Qs(FigureText(m.T1.value, sep)) + " s";
  if (m.kind == ModelKind::Sopdt)
    title +=
        ", T1 = " + Qs(FigureText(m.T1.value, sep)) + " s, T2 = " + Qs(FigureText(m.T2.value, sep)) + " s";
  title +=
      ", tau = " + Qs(FigureText(m.tau.value, sep)) + " s; fit " + Qs(PercentText(m.fit_pct, sep)) + " %";
  Plot->SetPicture({title, id.t, id.y, m.y_model, {}});
  // Moved last, after the plot has taken its copies of the series.
  result_ = std::move(id);
  UseButton->setEnabled(true);
}

RuleModel IdentifyDialog::ModelForRules() const {
  // Without a fit, an empty RuleModel is returned.
  if (!result_) return {};
  return RuleModelOf(result_->model, result_->h, c_h_);
}

bool IdentifyDialog::ModelIsIntegrating() const {
  return result_ && result_->model.kind == ModelKind::Integrating;
}

QString IdentifyDialog::ModelSource() const {
  if (!result_) return {};
  // For example "identified <kind name> from <record source>".
  return QString("identified %1 from %2").arg(ModelKindName(result_->model.kind), source_);
}

// Draws from the plot's current picture, so a saved file shows what the dialog shows, including a
// refusal.
void IdentifyDialog::Paint(QPainter& painter, const QRectF& area) const {
  PaintIdentifyPicture(painter, area, Plot->Picture(), Plot->DecimalSeparator());
}

// Saves straight to `name`, without asking for a name or reporting a failure.
bool IdentifyDialog::SavePlotPng(const QString& name) const {
  return SaveFigurePng(name, Plot->size(), [this](QPainter& p, const QRectF& a) { Paint(p, a); });
}

bool IdentifyDialog::SavePlotSvg(const QString& name) const {
  return SaveFigureSvg(name, Plot->size(), kSvgTitle, kSvgDescription,
                       [this](QPainter& p, const QRectF& a) { Paint(p, a); });
}
