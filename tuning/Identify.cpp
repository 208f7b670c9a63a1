#include "tuning/Identify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/ControllerState.h"
#include "engine/NumberText.h"
#include "engine/ProcessModel.h"
#include "tuning/ResponseMetrics.h"

namespace pidlab {

namespace {

// Trials of the lags run from a fiftieth of a period (a lag the samples
// cannot see) to this many times the record's span (a lag the record only
// shows the start of).
constexpr double kLagSpanFactor = 50;
constexpr double kShortestLag = 0.001;  // the simulator's own bound on a lag
// The dead time is searched up to this fraction of the record.
constexpr double kDelaySpanFraction = 0.5;
// Beyond its first samples the dead-time grid grows by this ratio a step.
constexpr double kDelayGridRatio = 1.15;
// A residual more than a tenth of the model's response is "large noise"; a
// fit below 60 % explains too little of y to stand without a word.
constexpr double kNoiseShare = 0.1;
constexpr double kPoorFitPct = 60;
// The rms misfit of the record's first tenth against the rest beyond which
// the record seems not to begin at rest.
constexpr double kStartMisfit = 3;
// u moving less than this (V, about one count of the board's output) is no excitation.
constexpr double kLeastExcitation = 0.02;
// y settles within about three times the sum of the lags after the dead time.
constexpr double kSettleLags = 3;

struct Zoh {
  double e1 = 0, e2 = 0, phi = 0, g0x = 0, g1x = 0, g0y = 0, g1y = 0;
};

// The trial of one structure: its lags and the dead time the record shows
// (tau + h), the unit-gain response and the linear part solved for.
struct Trial {
  double T1 = 1, T2 = 0, D = 0;
  double sse = 0;
  // Level a, gain k, then the integrating model's slope b, or the weights of
  // the free responses from a start not at rest.
  std::array<double, 4> lin{};
};

// Least squares on a few unknowns: A x = b by Gaussian elimination with
// pivoting; false when A is singular.
template <size_t M>
bool SolveSmall(std::array<std::array<double, M>, M> A, std::array<double, M> b, size_t n,
                std::array<double, M>& x) {
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
    if (!(std::fabs(A[p][c]) > 1e-300)) return false;
    std::swap(A[p], A[c]);
    std::swap(b[p], b[c]);
    for (size_t r = c + 1; r < n; ++r) {
      const double f = A[r][c] / A[c][c];
      for (size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  }
  for (size_t c = n; c-- > 0;) {
    double v = b[c];
    for (size_t k = c + 1; k < n; ++k) v -= A[c][k] * x[k];
    x[c] = v / A[c][c];
  }
  return true;
}

class Fitter {
 public:
  Fitter(double h, const std::vector<double>& u, const std::vector<double>& y, int max_delay, bool free_start)
      : h_(h),
        n_(y.size()),
        pad_(static_cast<size_t>(max_delay) + 4),
        free_start_(free_start),
        y_(y),
        scratch_(std::make_unique<ControllerState>()) {
    // The record begins at rest at its first u: before it, u held that value.
    du_.assign(pad_ + n_, 0.0);
    for (size_t j = 0; j < n_; ++j) du_[pad_ + j] = u[j] - u[0];
    double sum = 0;
    for (double v : y) sum += v;
    y_mean_ = sum / static_cast<double>(n_);
    for (double v : y) syy_ += (v - y_mean_) * (v - y_mean_);
    t_mean_ = 0.5 * static_cast<double>(n_ - 1) * h;
    r_.resize(n_);
    ramp_.resize(n_);
    for (size_t j = 0; j < n_; ++j) ramp_[j] = static_cast<double>(j) * h_;
    if (free_start_) {
      f1_.resize(n_);
      f2_.resize(n_);
    }
  }

  double Syy() const { return syy_; }
  double h() const { return h_; }
  size_t size() const { return n_; }

  // The unit-gain response to u - u[0] into r, from rest.
  const std::vector<double>& Response(ModelKind kind, double T1, double T2, double D) {
    D = std::max(D, 0.0);
    const double whole = std::floor(D / h_ + 1e-9);
    const size_t n = std::min(static_cast<size_t>(whole), pad_ - 3);
    const double frac = std::clamp(D - static_cast<double>(n) * h_, 0.0, h_);
    const double* a = du_.data() + pad_ - n;  // a[j] = du(j - n)
    if (kind == ModelKind::Integrating) {
      const double g0 = h_ - frac, g1 = frac;
      double x = 0;
      for (size_t j = 0; j < n_; ++j) {
        r_[j] = x;
        x += g0 * a[j] + g1 * a[j - 1];
      }
      return r_;
    }
    z_ = Coefficients(T1, kind == ModelKind::Sopdt ? T2 : kShortestLag, frac);
    const Zoh& z = z_;
    double x1 = 0, y = 0;
    if (kind == ModelKind::Fopdt) {
      for (size_t j = 0; j < n_; ++j) {
        r_[j] = x1;
        x1 = z.e1 * x1 + z.g0x * a[j] + z.g1x * a[j - 1];
      }
    } else {
      for (size_t j = 0; j < n_; ++j) {
        r_[j] = y;
        const double x1n = z.e1 * x1 + z.g0x * a[j] + z.g1x * a[j - 1];
        y = z.phi * x1 + z.e2 * y + z.g0y * a[j] + z.g1y * a[j - 1];
        x1 = x1n;
      }
    }
    return r_;
  }

  // The columns the trial's y is a linear combination of, beside the level:
  // the unit-gain response, then the ramp of the integrating model's
  // operating point, or the free responses of a state that is not at rest at
  // the start (when asked for). Returns how many.
  size_t Columns(ModelKind kind, const Trial& trial, std::array<const double*, 3>& cols) {
    Response(kind, trial.T1, trial.T2, trial.D);
    cols[0] = r_.data();
    if (kind == ModelKind::Integrating) {
      cols[1] = ramp_.data();
      return 2;
    }
    if (!free_start_) return 1;
    // From x1 = 1 (through both lags) and, second order, from y = 1.
    double x1 = 1, y = 0;
    for (size_t j = 0; j < n_; ++j) {
      f1_[j] = kind == ModelKind::Fopdt ? x1 : y;
      if (kind == ModelKind::Sopdt) y = z_.phi * x1 + z_.e2 * y;
      x1 *= z_.e1;
    }
    cols[1] = f1_.data();
    if (kind == ModelKind::Fopdt) return 2;
    double e = 1;
    for (size_t j = 0; j < n_; ++j, e *= z_.e2) f2_[j] = e;
    cols[2] = f2_.data();
    return 3;
  }

  // The trial's sum of squares, with its level, gain (and slope or start)
  // solved for by least squares on the centred columns.
  void Evaluate(ModelKind kind, Trial& trial) {
    std::array<const double*, 3> c{};
    const size_t m = Columns(kind, trial, c);
    const double N = static_cast<double>(n_);
    if (m == 1) {
      // The common case, kept to one pass of three sums.
      const double* r = c[0];
      double sr = 0, srr = 0, sry = 0;
      for (size_t j = 0; j < n_; ++j) {
        const double v = r[j];
        sr += v;
        srr += v * v;
        sry += v * (y_[j] - y_mean_);
      }
      const double crr = srr - sr * sr / N;
      const double k = crr > 0 ? sry / crr : 0;
      trial.lin = {y_mean_ - k * sr / N, k, 0, 0};
      trial.sse = std::max(syy_ - k * sry, 0.0);
      return;
    }
    std::array<double, 3> sum{}, sy{};
    std::array<std::array<double, 3>, 3> A{};
    for (size_t j = 0; j < n_; ++j) {
      const double yc = y_[j] - y_mean_;
      for (size_t a = 0; a < m; ++a) {
        const double va = c[a][j];
        sum[a] += va;
        sy[a] += va * yc;
        for (size_t b = a; b < m; ++b) A[a][b] += va * c[b][j];
      }
    }
    for (size_t a = 0; a < m; ++a)
      for (size_t b = a; b < m; ++b) {
        A[a][b] -= sum[a] * sum[b] / N;
        A[b][a] = A[a][b];
      }
    std::array<double, 3> x{};
    if (!SolveSmall<3>(A, sy, m, x)) x = {};
    double level = y_mean_, explained = 0;
    for (size_t a = 0; a < m; ++a) {
      level -= x[a] * sum[a] / N;
      explained += x[a] * sy[a];
    }
    trial.lin = {level, x[0], x[1], x[2]};
    trial.sse = std::max(syy_ - explained, 0.0);
  }

  // The model's y of a trial.
  std::vector<double> Simulated(ModelKind kind, const Trial& trial) {
    std::array<const double*, 3> c{};
    const size_t m = Columns(kind, trial, c);
    std::vector<double> out(n_, trial.lin[0]);
    for (size_t a = 0; a < m; ++a)
      for (size_t j = 0; j < n_; ++j) out[j] += trial.lin[a + 1] * c[a][j];
    return out;
  }

 private:
  Zoh Coefficients(double T1, double T2, double frac) {
    ControllerState& s = *scratch_;
    s.h = h_;
    s.km = 1;
    s.T1 = T1;
    s.T2 = T2;
    s.tau_frac = frac;
    Discretise(s);
    return {s.sim_e1, s.sim_e2, s.sim_phi, s.sim_g0x, s.sim_g1x, s.sim_g0y, s.sim_g1y};
  }

  double h_;
  size_t n_, pad_;
  bool free_start_;
  const std::vector<double>& y_;
  std::unique_ptr<ControllerState> scratch_;  // only for the simulator's discretisation
  Zoh z_;                                     // of the last response
  std::vector<double> du_, r_, ramp_, f1_, f2_;
  double y_mean_ = 0, syy_ = 0, t_mean_ = 0;
};

// Least of f on [lo, hi] by golden section, starting from a bracket.
template <typename F>
double Golden(F&& f, double lo, double hi, int iterations, double& fbest) {
  const double g = 0.5 * (std::sqrt(5.0) - 1);
  double a = lo, b = hi;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = f(c), fd = f(d);
  for (int i = 0; i < iterations; ++i) {
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = f(d);
    }
  }
  fbest = std::min(fc, fd);
  return fc < fd ? c : d;
}

// The best lag of a first-order trial at its dead time: a scan in log T over
// [lo, hi], then golden section between the best scan point's neighbours.
void FitLag(Fitter& fit, Trial& trial, double lo, double hi, int scan, int golden) {
  const double llo = std::log(lo), lhi = std::log(hi);
  Trial probe = trial;
  auto cost = [&](double lt) {
    probe.T1 = std::exp(lt);
    fit.Evaluate(ModelKind::Fopdt, probe);
    return probe.sse;
  };
  int best = 0;
  double best_sse = 0;
  for (int i = 0; i < scan; ++i) {
    const double c = cost(llo + (lhi - llo) * i / (scan - 1));
    if (i == 0 || c < best_sse) {
      best = i;
      best_sse = c;
    }
  }
  const double step = (lhi - llo) / (scan - 1);
  const double a = llo + step * std::max(best - 1, 0), b = llo + step * std::min(best + 1, scan - 1);
  double f = 0;
  const double lt = Golden(cost, a, b, golden, f);
  probe.T1 = std::exp(f < best_sse ? lt : llo + step * best);
  fit.Evaluate(ModelKind::Fopdt, probe);
  trial = probe;
}

// The dead time: whole samples on a coarse grid, every sample around the best,
// tenths of a sample around that, then golden section. inner fits the other
// parameters at a given D (narrow: near the best so far).
void SearchDelay(Fitter& fit, Trial& best, int max_delay,
                 const std::function<void(Trial&, bool narrow)>& inner) {
  const double h = fit.h();
  bool have = false;
  auto consider = [&](double D, bool narrow) {
    Trial t = best;
    t.D = std::max(D, 0.0);
    inner(t, narrow && have);
    if (!have || t.sse < best.sse) {
      best = t;
      have = true;
    }
    return t.sse;
  };
  // Every sample up to a few, then steps growing by a fixed ratio: short dead
  // times are seen sharply, long ones still found.
  std::vector<int> grid;
  for (int n = 0; n <= max_delay; n = std::max(n + 1, static_cast<int>(n * kDelayGridRatio)))
    grid.push_back(n);
  size_t at = 0;
  for (size_t i = 0; i < grid.size(); ++i) {
    const double before = have ? best.sse : 0;
    consider(grid[i] * h, false);
    if (i == 0 || best.sse < before) at = i;
  }
  // Between the neighbours of the best grid point, in steps that shrink to one sample.
  int lo = at > 0 ? grid[at - 1] : 0, hi = at + 1 < grid.size() ? grid[at + 1] : grid[at];
  while (hi - lo > 1) {
    const int stride = std::max(1, (hi - lo) / 8);
    const int centre = static_cast<int>(std::lround(best.D / h));
    for (int n = lo; n <= hi; n += stride)
      if (n != centre) consider(n * h, true);
    const int now = static_cast<int>(std::lround(best.D / h));
    if (stride == 1) break;
    lo = std::max(0, now - stride);
    hi = std::min(max_delay, now + stride);
  }
  const double whole = best.D;
  for (int m = -10; m <= 10; ++m)
    if (m != 0 && whole + m * h / 10 >= 0) consider(whole + m * h / 10, true);
  const double D0 = best.D;
  double f = 0;
  Golden([&](double D) { return consider(D, true); }, std::max(0.0, D0 - h / 10), D0 + h / 10, 12, f);
}

// Nelder-Mead on the second-order trial (log T1, log T2, D).
Trial Simplex(Fitter& fit, const std::array<double, 3>& start, const std::array<double, 3>& steps,
              int evaluations, double lag_lo, double lag_hi) {
  const double llo = std::log(lag_lo), lhi = std::log(lag_hi);
  auto trial_of = [&](const std::array<double, 3>& p) {
    Trial t;
    t.T1 = std::exp(std::clamp(p[0], llo, lhi));
    t.T2 = std::exp(std::clamp(p[1], llo, lhi));
    t.D = std::max(p[2], 0.0);
    fit.Evaluate(ModelKind::Sopdt, t);
    return t;
  };
  std::array<std::array<double, 3>, 4> x{};
  std::array<double, 4> f{};
  for (int i = 0; i < 4; ++i) {
    x[i] = start;
    if (i > 0) x[i][i - 1] += steps[i - 1];
    f[i] = trial_of(x[i]).sse;
  }
  int used = 4;
  while (used < evaluations) {
    std::array<int, 4> o{0, 1, 2, 3};
    std::sort(o.begin(), o.end(), [&](int a, int b) { return f[a] < f[b]; });
    const int hi = o[3], lo = o[0];
    if (f[hi] - f[lo] <= 1e-12 * (f[lo] + 1e-300)) break;
    std::array<double, 3> c{};
    for (int i : {o[0], o[1], o[2]})
      for (int k = 0; k < 3; ++k) c[k] += x[i][k] / 3;
    auto along = [&](double s) {
      std::array<double, 3> p{};
      for (int k = 0; k < 3; ++k) p[k] = c[k] + s * (x[hi][k] - c[k]);
      return p;
    };
    const auto xr = along(-1);
    const double fr = trial_of(xr).sse;
    ++used;
    if (fr < f[lo]) {
      const auto xe = along(-2);
      const double fe = trial_of(xe).sse;
      ++used;
      if (fe < fr) {
        x[hi] = xe;
        f[hi] = fe;
      } else {
        x[hi] = xr;
        f[hi] = fr;
      }
    } else if (fr < f[o[2]]) {
      x[hi] = xr;
      f[hi] = fr;
    } else {
      const auto xc = along(fr < f[hi] ? -0.5 : 0.5);
      const double fc = trial_of(xc).sse;
      ++used;
      if (fc < std::min(fr, f[hi])) {
        x[hi] = xc;
        f[hi] = fc;
      } else {
        for (int i : {o[1], o[2], o[3]}) {
          for (int k = 0; k < 3; ++k) x[i][k] = x[lo][k] + 0.5 * (x[i][k] - x[lo][k]);
          f[i] = trial_of(x[i]).sse;
          ++used;
        }
      }
    }
  }
  const int best = static_cast<int>(std::min_element(f.begin(), f.end()) - f.begin());
  Trial t = trial_of(x[best]);
  if (t.T2 > t.T1) std::swap(t.T1, t.T2);
  return t;
}

// Approximate standard errors from the Jacobian of the model's y in the level,
// the gain, (the slope,) the lags and the dead time: s^2 (J'J)^-1.
void StandardErrors(Fitter& fit, ModelKind kind, const Trial& t, IdentifiedModel& m) {
  const size_t N = fit.size();
  const double h = fit.h();
  std::vector<std::vector<double>> J;
  J.push_back(std::vector<double>(N, 1.0));
  {
    std::array<const double*, 3> c{};
    const size_t m_cols = fit.Columns(kind, t, c);
    for (size_t a = 0; a < m_cols; ++a) J.emplace_back(c[a], c[a] + N);
  }
  // The nonlinear parameters through the whole model's y, the linear ones held.
  auto derivative = [&](auto with) {
    std::vector<double> col(N);
    const auto [up, dup] = with(+1);
    const std::vector<double> a = fit.Simulated(kind, up);
    const auto [down, ddown] = with(-1);
    const std::vector<double> b = fit.Simulated(kind, down);
    for (size_t j = 0; j < N; ++j) col[j] = (a[j] - b[j]) / (dup - ddown);
    return col;
  };
  const size_t lag0 = J.size();
  if (kind != ModelKind::Integrating) {
    J.push_back(derivative([&](int s) {
      Trial p = t;
      p.T1 = t.T1 * (1 + 1e-4 * s);
      return std::pair{p, p.T1};
    }));
    if (kind == ModelKind::Sopdt)
      J.push_back(derivative([&](int s) {
        Trial p = t;
        p.T2 = t.T2 * (1 + 1e-4 * s);
        return std::pair{p, p.T2};
      }));
  }
  const size_t delay = J.size();
  J.push_back(derivative([&](int s) {
    Trial p = t;
    const double e = 0.02 * h;
    p.D = std::max(t.D + s * e, 0.0);
    return std::pair{p, p.D};
  }));
  const size_t P = J.size();
  constexpr size_t M = 8;
  std::array<std::array<double, M>, M> A{};
  for (size_t a = 0; a < P; ++a)
    for (size_t b = 0; b < P; ++b) {
      double s = 0;
      for (size_t j = 0; j < N; ++j) s += J[a][j] * J[b][j];
      A[a][b] = s;
    }
  const double dof = static_cast<double>(N) - static_cast<double>(P);
  if (dof < 1) return;
  const double s2 = t.sse / dof;
  // The covariance column by column.
  std::array<std::array<double, M>, M> C{};
  for (size_t c = 0; c < P; ++c) {
    std::array<double, M> e{}, x{};
    e[c] = 1;
    if (!SolveSmall<M>(A, e, P, x)) return;
    for (size_t r = 0; r < P; ++r) C[r][c] = x[r] * s2;
  }
  auto se = [&](size_t i) { return std::sqrt(std::max(C[i][i], 0.0)); };
  auto set = [](Estimate& e, double v) {
    if (std::isfinite(v)) {
      e.se = v;
      e.se_known = true;
    }
  };
  set(m.k, se(1));
  set(m.tau, se(delay));
  if (kind != ModelKind::Integrating) {
    set(m.T1, se(lag0));
    if (kind == ModelKind::Sopdt) set(m.T2, se(lag0 + 1));
    // offset = a - k u_first
    const double u = m.u_first;
    set(m.offset, std::sqrt(std::max(C[0][0] + u * u * C[1][1] - 2 * u * C[0][1], 0.0)));
  } else if (t.lin[1] != 0) {
    // u_rest = u_first - b/k
    const double k = t.lin[1], b = t.lin[2];
    const double gk = b / (k * k), gb = -1 / k;
    set(m.offset, std::sqrt(std::max(gk * gk * C[1][1] + gb * gb * C[2][2] + 2 * gk * gb * C[1][2], 0.0)));
  }
}

IdentifiedModel Describe(Fitter& fit, ModelKind kind, const Trial& t, const Identification& id,
                         int parameters) {
  IdentifiedModel m;
  m.kind = kind;
  m.parameters = parameters;
  m.u_first = id.u.front();
  m.k.value = t.lin[1];
  m.T1.value = kind == ModelKind::Integrating ? 0 : t.T1;
  m.T2.value = kind == ModelKind::Sopdt ? t.T2 : 0;
  m.tau.value = t.D - fit.h();
  if (kind == ModelKind::Integrating) {
    m.offset.value = t.lin[1] != 0 ? m.u_first - t.lin[2] / t.lin[1] : m.u_first;
  } else {
    m.offset.value = t.lin[0] - t.lin[1] * m.u_first;
  }
  m.sse = t.sse;
  m.y_model = fit.Simulated(kind, t);
  m.y_first = m.y_model.front();
  const double N = static_cast<double>(fit.size());
  m.fit_pct = fit.Syy() > 0 ? 100 * (1 - std::sqrt(t.sse / fit.Syy())) : 0;
  m.resid_std = std::sqrt(t.sse / N);
  // A floor under the sum of squares: a noiseless record would otherwise rank
  // the structures by rounding error.
  const double floor = std::max(1e-12 * fit.Syy(), 1e-300);
  m.bic = N * std::log(std::max(t.sse, floor) / N) + parameters * std::log(N);
  StandardErrors(fit, kind, t, m);
  return m;
}

std::string Num(double v, char sep) {
  return FigureText(v, sep);
}

std::string WithError(const Estimate& e, char sep) {
  std::string s = Num(e.value, sep);
  if (e.se_known) s += " ± " + FormatGeneral(e.se, 2, sep);
  return s;
}

void Warn(Identification& id, const IdentifiedModel& m, double span_after_move, bool has_ref,
          const std::vector<double>& ref, bool free_start, char sep) {
  const auto& u = id.u;
  // A record that begins with y still moving misfits at its start: the model
  // starts from rest there.
  if (!free_start) {
    const size_t n = id.y.size(), head = std::max<size_t>(5, n / 10);
    double early = 0, late = 0;
    for (size_t j = 0; j < n; ++j) {
      const double e = id.y[j] - m.y_model[j];
      (j < head ? early : late) += e * e;
    }
    early = std::sqrt(early / static_cast<double>(head));
    late = std::sqrt(late / static_cast<double>(n - head));
    if (early > kStartMisfit * late && early > m.resid_std)
      id.warnings.push_back(
          "the record may not begin at rest: the model, which starts from rest at the first "
          "sample's u, misses y by " +
          Num(early, sep) + " V (rms) in the first tenth against " + Num(late, sep) +
          " V after; start the time window where the loop has settled");
  }
  const double u_range = *std::max_element(u.begin(), u.end()) - *std::min_element(u.begin(), u.end());
  if (u_range < kLeastExcitation)
    id.warnings.push_back("too little excitation: u moves by only " + Num(u_range, sep) +
                          " V, so the model rests on changes the noise can swamp");
  if (m.kind != ModelKind::Integrating) {
    const double lags = m.T1.value + m.T2.value;
    const double need = std::max(m.tau.value, 0.0) + kSettleLags * lags;
    if (m.lag_at_bound || span_after_move < need)
      id.warnings.push_back(
          "the record ends before y settles: it runs " + Num(span_after_move, sep) +
          " s after u first moves, the model needs tau + 3 (T1 + T2) = " + Num(need, sep) +
          " s; k and the lags rest on the start of the response (try the integrating model)");
    const double T = m.kind == ModelKind::Sopdt ? lags : m.T1.value;
    if (id.h > 0.5 * T)
      id.warnings.push_back("h large against T: h = " + Num(id.h, sep) + " s, the model's lag " +
                            Num(T, sep) +
                            " s; the lag and the dead time trade against each other within a sample");
  }
  const auto [lo, hi] = std::minmax_element(m.y_model.begin(), m.y_model.end());
  const double response = *hi - *lo;
  if (m.resid_std > kNoiseShare * response)
    id.warnings.push_back(
        "noise large against the response: the residual's standard deviation " + Num(m.resid_std, sep) +
        " V is " + Num(response > 0 ? 100 * m.resid_std / response : 0, sep) + " % of the model's response");
  if (m.fit_pct < kPoorFitPct)
    id.warnings.push_back("the model follows y poorly (fit " + Num(m.fit_pct, sep) +
                          " %): another structure or time window may suit the record");
  if (has_ref && !ref.empty()) {
    const auto [rlo, rhi] = std::minmax_element(ref.begin(), ref.end());
    size_t moves = 0;
    for (size_t j = 1; j < u.size(); ++j)
      if (u[j] != u[j - 1]) ++moves;
    if (*rhi == *rlo && moves * 2 > u.size())
      id.warnings.push_back(
          "a closed-loop record whose reference never moves: u follows the noise and the loads "
          "through the controller, and the model may be the controller's inverse rather than the process");
  }
}

}  // namespace

const char* ModelKindName(ModelKind kind) {
  switch (kind) {
    case ModelKind::Fopdt:
      return "FOPDT";
    case ModelKind::Sopdt:
      return "SOPDT";
    case ModelKind::Integrating:
      return "integrating";
  }
  return "";
}

Identification Identify(const IdentifyRecord& record, const IdentifyOptions& options, char sep) {
  Identification id;
  const size_t total = std::min({record.t.size(), record.u.size(), record.y.size()});
  std::vector<double> ref;
  for (size_t j = 0; j < total; ++j) {
    const double t = record.t[j];
    if (!std::isfinite(t) || !std::isfinite(record.u[j]) || !std::isfinite(record.y[j])) {
      id.refusal = "the record holds a value that is not a finite number";
      return id;
    }
    if (options.has_from && t < options.from - 1e-9) continue;
    if (options.has_to && t > options.to + 1e-9) continue;
    id.t.push_back(t);
    id.u.push_back(record.u[j]);
    id.y.push_back(record.y[j]);
    if (j < record.ref.size()) ref.push_back(record.ref[j]);
  }
  const size_t N = id.t.size();
  if (N < 10) {
    id.refusal = "the time window holds " + std::to_string(N) + " samples; a fit needs at least 10";
    return id;
  }
  const double span = id.t.back() - id.t.front();
  id.h = span / static_cast<double>(N - 1);
  if (!(id.h > 0)) {
    id.refusal = "the record's times do not advance";
    return id;
  }
  for (size_t j = 1; j < N; ++j) {
    const double dt = id.t[j] - id.t[j - 1];
    if (std::fabs(dt - id.h) > 0.1 * id.h) {
      id.refusal = "the samples are not evenly spaced: t goes from " + TimeText(id.t[j - 1], id.h, sep) +
                   " to " + TimeText(id.t[j], id.h, sep) + " s where the record's spacing is " +
                   FigureText(id.h, sep) + " s; choose a time window without the gap";
      return id;
    }
  }
  const auto [ulo, uhi] = std::minmax_element(id.u.begin(), id.u.end());
  if (*uhi == *ulo) {
    id.refusal = "u never changes in the time window: the record holds nothing about the process";
    return id;
  }
  const auto [ylo, yhi] = std::minmax_element(id.y.begin(), id.y.end());
  if (*yhi == *ylo) {
    id.refusal = "y never changes in the time window: no model can be fitted";
    return id;
  }

  const double h = id.h;
  const int max_delay = std::max(1, static_cast<int>(kDelaySpanFraction * static_cast<double>(N - 1)));
  Fitter fit(h, id.u, id.y, max_delay + 1, options.free_start);
  const int free_fo = options.free_start ? 1 : 0, free_so = options.free_start ? 2 : 0;
  const double lag_lo = std::max(kShortestLag, h / 50), lag_hi = kLagSpanFactor * span;

  const bool want_all = options.model == ModelChoice::Auto;
  auto wanted = [&](ModelChoice c) { return want_all || options.model == c; };

  // First order: needed also as the start of the second.
  Trial first;
  bool have_first = false;
  if (wanted(ModelChoice::Fopdt) || wanted(ModelChoice::Sopdt)) {
    first.T1 = std::sqrt(lag_lo * lag_hi);
    SearchDelay(fit, first, max_delay, [&](Trial& t, bool narrow) {
      if (narrow)
        FitLag(fit, t, std::max(lag_lo, first.T1 / 4), std::min(lag_hi, first.T1 * 4), 7, 14);
      else
        FitLag(fit, t, lag_lo, lag_hi, 14, 18);
    });
    have_first = true;
    if (wanted(ModelChoice::Fopdt)) {
      IdentifiedModel m = Describe(fit, ModelKind::Fopdt, first, id, 4 + free_fo);
      m.lag_at_bound = first.T1 > lag_hi / 1.5;
      id.fitted.push_back(std::move(m));
    }
  }
  if (wanted(ModelChoice::Sopdt) && have_first) {
    const double T = first.T1, D = first.D;
    const std::array<double, 3> steps{0.4, 0.4, std::max(h, 0.1 * T)};
    Trial best;
    bool have = false;
    for (const auto& [a, b, shift] :
         {std::array<double, 3>{0.9, 0.1, 0.0}, {0.6, 0.35, 0.25}, {0.5, 0.5, 0.5}}) {
      const std::array<double, 3> start{std::log(std::max(a * T, lag_lo)), std::log(std::max(b * T, lag_lo)),
                                        std::max(0.0, D - shift * T)};
      Trial t = Simplex(fit, start, steps, 200, lag_lo, lag_hi);
      if (!have || t.sse < best.sse) {
        best = t;
        have = true;
      }
    }
    // Once more from the best, with small steps, to settle into its valley.
    const std::array<double, 3> again{std::log(best.T1), std::log(best.T2), best.D};
    Trial t = Simplex(fit, again, {0.1, 0.1, 0.2 * h}, 150, lag_lo, lag_hi);
    if (t.sse < best.sse) best = t;
    IdentifiedModel m = Describe(fit, ModelKind::Sopdt, best, id, 5 + free_so);
    m.lag_at_bound = best.T1 > lag_hi / 1.5;
    id.fitted.push_back(std::move(m));
  }
  if (wanted(ModelChoice::Integrating)) {
    Trial t;
    SearchDelay(fit, t, max_delay, [&](Trial& tr, bool) { fit.Evaluate(ModelKind::Integrating, tr); });
    id.fitted.push_back(Describe(fit, ModelKind::Integrating, t, id, 4));
  }

  size_t chosen = 0;
  if (want_all) {
    for (size_t i = 1; i < id.fitted.size(); ++i)
      if (id.fitted[i].bic < id.fitted[chosen].bic) chosen = i;
    id.choice = std::string("auto: the lowest Bayesian information criterion (BIC = N ln(SSE/N) + p ln N), ");
    for (size_t i = 0; i < id.fitted.size(); ++i) {
      if (i > 0) id.choice += ", ";
      id.choice +=
          std::string(ModelKindName(id.fitted[i].kind)) + " " + FormatFixed(id.fitted[i].bic, 9, 1, sep);
    }
  } else {
    id.choice = "as asked";
  }
  id.model = id.fitted[chosen];

  // The time from u's first move to the end: what the record shows of settling.
  size_t move = 0;
  while (move + 1 < N && std::fabs(id.u[move] - id.u[0]) < 0.1 * (*uhi - *ulo)) ++move;
  Warn(id, id.model, id.t.back() - id.t[move], !record.ref.empty(), ref, options.free_start, sep);
  return id;
}

RuleModel RuleModelOf(const IdentifiedModel& m, double h, double c_h) {
  RuleModel r;
  const double tail = h + c_h * h;  // what the step-test box's L holds beside the process dead time
  switch (m.kind) {
    case ModelKind::Fopdt:
      r.k0 = m.k.value;
      r.T = m.T1.value;
      r.L = m.tau.value + tail;
      break;
    case ModelKind::Sopdt:
      r.k0 = m.k.value;
      r.T = m.T1.value + m.T2.value / 2;
      r.L = m.tau.value + m.T2.value / 2 + tail;
      r.approximation = "SOPDT as a first-order lag by the half rule: T = T1 + T2/2, dead time tau + T2/2";
      break;
    case ModelKind::Integrating:
      r.L = m.tau.value + tail;
      r.T = kIntegratingLagFactor * r.L;
      r.k0 = m.k.value * r.T;
      r.approximation = "integrator as a first-order lag T = 20 L with the same slope, k0 = k T";
      break;
  }
  return r;
}

std::vector<std::string> IdentificationLines(const Identification& id, double c_h, char sep) {
  std::vector<std::string> out;
  const IdentifiedModel& m = id.model;
  out.push_back(std::string("model: ") + ModelKindName(m.kind) + " (" + id.choice + ")");
  const bool integ = m.kind == ModelKind::Integrating;
  out.push_back("k = " + WithError(m.k, sep) + (integ ? " V/(V s)" : ""));
  if (m.kind == ModelKind::Fopdt) out.push_back("T = " + WithError(m.T1, sep) + " s");
  if (m.kind == ModelKind::Sopdt) {
    out.push_back("T1 = " + WithError(m.T1, sep) + " s");
    out.push_back("T2 = " + WithError(m.T2, sep) + " s");
  }
  out.push_back("tau = " + WithError(m.tau, sep) + " s (the process dead time)");
  const RuleModel r = RuleModelOf(m, id.h, c_h);
  out.push_back("two-level L = " + Num(r.L, sep) + " s (tau + h + c_h h" +
                std::string(m.kind == ModelKind::Sopdt ? " + T2/2" : "") + ", as the step-test box sees it)");
  if (integ)
    out.push_back("y holds still at u = " + WithError(m.offset, sep) + " V");
  else
    out.push_back("offset: y = " + WithError(m.offset, sep) + " V at u = 0");
  out.push_back("fit = " + PercentText(m.fit_pct, sep) +
                " %, residual std = " + FormatGeneral(m.resid_std, 4, sep) + " V, " +
                std::to_string(id.t.size()) + " samples from " + TimeText(id.t.front(), id.h, sep) + " to " +
                TimeText(id.t.back(), id.h, sep) + " s, h = " + Num(id.h, sep) + " s");
  if (!r.approximation.empty())
    out.push_back("for the rules: k0 = " + Num(r.k0, sep) + ", L = " + Num(r.L, sep) +
                  " s, T = " + Num(r.T, sep) + " s (" + r.approximation + ")");
  for (const std::string& w : id.warnings) out.push_back("warning: " + w);
  return out;
}

}  // namespace pidlab
