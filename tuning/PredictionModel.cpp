#include "tuning/PredictionModel.h"

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"
#include "tuning/Identify.h"
#include "tuning/IdentifyFile.h"
#include "tuning/PredictedResponse.h"
#include "tuning/ResponseMetrics.h"
#include "tuning/StepAnalysis.h"

namespace pidlab {

namespace {

double LeastL(const PredictionSetup& setup) {
  return std::max(2.0, setup.c_h + 1) * setup.h;
}

}  // namespace

bool VerdictInDoubt(double L, double T, const PredictionSetup& setup) {
  return setup.h >= 2 * T || L < LeastL(setup);
}

PredictionModel BoxPredictionModel(double k0, double L, double T, const PredictionSetup& setup) {
  PredictionModel m;
  m.process = {k0, T, 0, ModelDeadTime(L, setup)};
  m.span = PredictionSpan(L, T);
  m.in_doubt = VerdictInDoubt(L, T, setup);
  return m;
}

PredictionModel StepTestPredictionModel(std::span<const StepTestSample> record, double k0, double L, double T,
                                        const PredictionSetup& setup) {
  PredictionModel m = BoxPredictionModel(k0, L, T, setup);
  // The structure the record supports best (by the information criterion):
  // a second-order process is then predicted as one, where a first-order
  // fit would trade its gain against the lags.
  const Identification id = Identify(RecordOfStepTest(record.subspan(StepStart(record))), {});
  if (!id.refusal.empty()) return m;
  const IdentifiedModel& fit = id.model;
  // An integrator is not what a step test to a new level records; a fit that
  // the search could not bound, that follows y loosely, or that turns the
  // gain's sign stands for nothing better than the box's model.
  if (fit.kind == ModelKind::Integrating || fit.lag_at_bound || fit.fit_pct < kGoodFitPct ||
      !(fit.k.value * k0 > 0))
    return m;
  const double T2 = fit.kind == ModelKind::Sopdt ? fit.T2.value : 0;
  if (!std::isfinite(fit.k.value) || !std::isfinite(fit.T1.value) || !std::isfinite(T2) ||
      !std::isfinite(fit.tau.value))
    return m;
  // A dead time within a thousandth of a sample is none: the fit's search
  // ends there on a process without one.
  const double tau = fit.tau.value < 1e-3 * setup.h ? 0.0 : fit.tau.value;
  m.process = {fit.k.value, fit.T1.value, T2, tau};
  m.source = PredictionSource::Fit;
  m.fit_kind = fit.kind;
  // The fit may find the lags shorter than the box does: h against them counts too.
  m.in_doubt = m.in_doubt || VerdictInDoubt(BoxDeadTime(m.process.tau, setup), m.process.T1 + T2, setup);
  return m;
}

PredictionModel StepTestPredictionModel(const ControllerState& s, double c_h) {
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(s.st_n, 0)), s.st_data.size());
  return StepTestPredictionModel({s.st_data.data(), count}, s.k0, s.L, s.T, {s.h, s.N, c_h});
}

std::string PredictionModelText(const PredictionModel& m, const PredictionSetup& setup, char sep) {
  if (m.source == PredictionSource::Fit) {
    const std::string lags =
        m.fit_kind == ModelKind::Sopdt
            ? "T1 = " + FigureText(m.process.T1, sep) + " s, T2 = " + FigureText(m.process.T2, sep) + " s"
            : "T = " + FigureText(m.process.T1, sep) + " s";
    return std::string("the least-squares ") + ModelKindName(m.fit_kind) +
           " fit of the step-test record, k = " + FigureText(m.process.km, sep) + ", " + lags +
           ", process dead time " + FigureText(m.process.tau, sep) + " s";
  }
  return "the model k0, T with the process dead time L - (c_h + 1) h = L - " +
         FormatReal((setup.c_h + 1) * setup.h, sep) + " s = " + FigureText(m.process.tau, sep) +
         " s, not below 0 (the loop's tick adds its own delay)";
}

}  // namespace pidlab
