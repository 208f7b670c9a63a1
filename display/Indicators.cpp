#include "display/Indicators.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/NumberText.h"
#include "engine/Numeric.h"

namespace pidlab {

namespace {

constexpr Colour kSilver = Rgb(192, 192, 192);

BarSpan BarAbove(int32_t height, int bar_bottom) {
  // Held to the bar's track, so that a bar above 5 V never covers the
  // controls over it; int64 so that a huge height cannot overflow on the way.
  const int64_t h = std::clamp<int64_t>(height, 0, std::min(bar_bottom, kBarTrack));
  return {static_cast<int>(bar_bottom - h), static_cast<int>(h)};
}

}  // namespace

BarSpan MeasurementBar(double y_f, int bar_bottom) {
  return BarAbove(TruncToInt32(51 * y_f), bar_bottom);
}

BarSpan ReferenceBar(double ref, int bar_bottom) {
  return BarAbove(TruncToInt32(ref * 255 * 0.2), bar_bottom);
}

ReferencePress ReferenceFromPress(int strip_top, int y, int bar_bottom) {
  const int top = strip_top + y;
  ReferencePress p;
  p.bar = {top, bar_bottom - top};
  // 256, not 255: the top pixel gives 255 * 5/256 V and the bottom one 5/256 V.
  p.ref = p.bar.height * 5.0 / 256;
  return p;
}

PidBars PidBarLayout(double u_P, double u_I, double u_D) {
  PidBars b;
  const double total = std::fabs(u_P) + std::fabs(u_I) + std::fabs(u_D);
  if (!(total > 1e-5) || !std::isfinite(total)) return b;
  b.update = true;
  const int hP = TruncToInt32(std::fabs(u_P) / total * kPidColumnHeight);
  const int hI = TruncToInt32(std::fabs(u_I) / total * kPidColumnHeight);
  const int hD = TruncToInt32(std::fabs(u_D) / total * kPidColumnHeight);
  b.D = {kPidColumnTop, hD};
  b.P = {kPidColumnTop + hD, hP};
  b.I = {kPidColumnTop + hD + hP, hI};
  b.underline_P = u_P < 0;
  b.underline_I = u_I < 0;
  b.underline_D = u_D < 0;
  return b;
}

void IndicatorStep(ControllerState& s) {
  s.sat_pct = Finite(100 * (s.u_reg + s.load - s.u) / (std::fabs(s.K) + 0.0001), 0);
  if (s.sat_pct > 0) {
    const Colour g = static_cast<Colour>(std::min(TruncToInt32(s.sat_pct) / 2, 255));
    s.sat_color = 0xFF + g * 0x100;
  } else {
    const Colour b = static_cast<Colour>(std::min(TruncToInt32(-s.sat_pct) / 2, 255));
    s.sat_color = 0xFF + b * 0x10000;
  }
  s.sat_plot = Finite(0.005 * s.sat_pct + 2.5, 2.5);
}

Colour SatLampColour(const ControllerState& s) {
  return s.sat ? s.sat_color : kSilver;
}

namespace {

// The kind and the valve where the list shows T1: two lags behind a linear
// valve as always, any other kind or valve by name.
std::string ProcessKindText(const ControllerState& s, const std::string& T1) {
  std::string text = s.kind == ProcessKind::Lags          ? "           T1=" + T1
                     : s.kind == ProcessKind::Integrating ? std::string("   integrating")
                                                          : "   inverse T1=" + T1;
  if (s.valve == ValveKind::QuickOpening) text += " quick";
  if (s.valve == ValveKind::EqualPercentage) text += " eq%";
  return text;
}

}  // namespace

std::array<std::string, kVarListLines> VarListLines(const ControllerState& s, const TickValues& tv,
                                                    char sep) {
  auto G = [sep](double v, int p) { return FormatGeneral(v, p, sep); };
  auto F = [sep](double v, int p, int d) { return FormatFixed(v, p, d, sep); };
  return {
      "  t = " + F(tv.t_whole, 6, 1) + "       (" + G(s.t, 5) + ")",
      "  ref = " + F(s.ref, 6, 3) + "   e = " + F(tv.e, 6, 5),
      // While the relay holds the output, u_reg and the saturation figure
      // are the idle controller's: the list says the relay runs instead.
      // While it watches, the controller still drives the output.
      s.relay.watching  ? std::string(" relay on: watching y")
      : s.relay.running ? " relay on: " + std::to_string(s.relay.n_cycles) + " cycles"
                        : " u_reg = " + G(s.u_reg, 7),
      "  u = " + G(s.u, 7),
      " load = " + F(s.load, 5, 2) + "   x = " + F(s.x, 5, 2),
      "  u_P = " + G(s.u_P, 7),
      "  u_I = " + G(s.u_I, 7),
      "  u_D = " + G(s.u_D, 7),
      RelaySwitching(s.relay) ? std::string("Saturation: - (relay)")
                              : "Saturation = " + G(Finite((s.u_reg + s.load - s.u) * 100 * 0.2, 0), 7) + "%",
      " K = " + G(s.K, 6) + "       k2 = " + G(s.k2, 5),
      // A process from a process file is the answer of an exercise: neither
      // its settings nor its kind show.
      s.process_hidden
          ? " Ti = " + G(s.Ti, 5) + "   process hidden"
          : " Ti = " + G(s.Ti, 5) +
                (s.kind == ProcessKind::Integrating ? "   kv=" + G(s.kv, 4) : "   km=" + G(s.km, 4)) +
                "  tau=" + G(s.tau, 4),
      s.process_hidden ? " Td = " + G(s.Td, 5) : " Td = " + G(s.Td, 5) + ProcessKindText(s, G(s.T1, 4)),
      s.process_hidden ? " N = " + G(s.N, 4) + "   h = " + G(s.h, 5)
                       : " N = " + G(s.N, 4) + "   h = " + G(s.h, 5) + "   T2=" + G(s.T2, 4),
  };
}

std::string MissedTicksLine(uint64_t missed, uint64_t served, char sep) {
  char count[24];
  const auto end = std::to_chars(count, count + sizeof count, missed).ptr;
  const double due = static_cast<double>(missed) + static_cast<double>(served);
  const double pct = due > 0 ? 100 * static_cast<double>(missed) / due : 0;
  return "missed = " + std::string(count, end) + " (" + FormatFixed(pct, 5, 1, sep) + " %)";
}

}  // namespace pidlab
