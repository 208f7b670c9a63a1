#pragma once
// Identifying the process from any record of u and y sampled every h: a step
// test, a log of an open or a closed loop (u and y as measured), the cycles
// of a relay run. Output error: the model is simulated with the simulator's
// own zero-order-hold discretisation and fractional dead time, and the sum of
// squared differences to the measured y is made least. The gain and the
// operating point enter the simulated y linearly and are solved for exactly
// at each trial of the lags and the dead time; the dead time is searched on a
// grid of whole samples, then to a tenth of a sample and below; the lags by a
// bracketed search in their logarithm (first order) or a simplex (second
// order).
//
// Timing: the record holds, at each tick, the y measured at its start and the
// u it then wrote. The simulated process takes the u of a tick at the next
// tick, so y answers u one sampling period later than the process dead time
// tau; the model's tau is the process's own, as the simulator's setting.

#include <string>
#include <vector>

namespace pidlab {

enum class ModelKind { Fopdt, Sopdt, Integrating };
enum class ModelChoice { Fopdt, Sopdt, Integrating, Auto };

// "FOPDT", "SOPDT", "integrating".
const char* ModelKindName(ModelKind kind);

struct IdentifyRecord {
  std::vector<double> t, u, y;  // s, V, V; equally spaced in t
  std::vector<double> ref;      // the reference, when the record has one (a data log)
};

struct IdentifyOptions {
  ModelChoice model = ModelChoice::Auto;
  bool has_from = false, has_to = false;
  double from = 0, to = 0;  // the time window, s
  // The record may begin with the process not at rest (a stretch cut from a
  // running loop): the lags' state at the first sample is fitted too. A
  // record that begins at rest (a step test) is better fitted without:
  // there the start's free response and the step's response are nearly one.
  bool free_start = false;
};

// A parameter with its approximate standard error (from the curvature of the
// sum of squares at the optimum); se_known false when the record cannot give one.
struct Estimate {
  double value = 0;
  double se = 0;
  bool se_known = false;
};

struct IdentifiedModel {
  ModelKind kind = ModelKind::Fopdt;
  // FOPDT: k e^(-tau s)/(1 + T1 s); SOPDT: k e^(-tau s)/((1 + T1 s)(1 + T2 s)),
  // T1 >= T2; integrating: k e^(-tau s)/s, k in V/(V s).
  Estimate k, T1, T2, tau;
  // Self-regulating: y at u = 0 (the process's offset), V. Integrating: the u
  // at which y holds still, V.
  Estimate offset;
  double u_first = 0, y_first = 0;  // the operating point the model starts at rest at
  int parameters = 0;               // counted by the criterion (free start weights included)
  double sse = 0;
  double fit_pct = 0;         // 100 (1 - |y - y_model| / |y - mean y|)
  double resid_std = 0;       // V
  double bic = 0;             // N ln(SSE/N) + p ln N
  bool lag_at_bound = false;  // the lag search ended at its longest trial
  std::vector<double> y_model;
};

struct Identification {
  std::string refusal;  // non-empty: no model, and why
  double h = 0;
  std::vector<double> t, u, y;          // the window fitted
  IdentifiedModel model;                // the one chosen
  std::vector<IdentifiedModel> fitted;  // every structure tried, the chosen one included
  std::string choice;                   // why this structure: asked for, or the criterion's figures
  std::vector<std::string> warnings;
};

Identification Identify(const IdentifyRecord& record, const IdentifyOptions& options, char decimal_sep = '.');

// The model as the rules and the predictions read it, a first-order lag with
// the two-level L the step-test box would find: L = tau + h + c_h h. A second
// order model goes over by the half rule (T = T1 + T2/2, tau + T2/2), an
// integrating one as a lag of 20 times L with the same slope (k0 = k T); the
// approximation is said in words.
struct RuleModel {
  double k0 = 0, L = 0, T = 0;
  std::string approximation;  // empty for a first-order model
};
RuleModel RuleModelOf(const IdentifiedModel& m, double h, double c_h);
inline constexpr double kIntegratingLagFactor = 20;

// The result in lines for the CLI and the dialog: the structure and why, the
// parameters with their errors, tau's two-level L, fit and residual, then
// each warning as "warning: ...".
std::vector<std::string> IdentificationLines(const Identification& id, double c_h, char decimal_sep);

}  // namespace pidlab
