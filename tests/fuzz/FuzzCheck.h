#pragma once
// What every fuzz target shares: the check that stops the run on a broken
// invariant (the fuzzer then keeps the input as a crash, the corpus replay
// fails), and the checks that the loop state and shown texts stay numbers.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/ControllerState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace pidlab::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond)                                          \
  do {                                                            \
    if (!(cond)) ::pidlab::fuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (false)

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The decimal separator a file was most likely written with: a file saved
// where the comma is in force has commas and no points.
inline char SeparatorOf(std::string_view text) {
  return text.find(',') != std::string_view::npos && text.find('.') == std::string_view::npos ? ',' : '.';
}

// A text the operator sees holds no "nan" or "inf" in any case: no word
// starts with them ("-inf", "NAN", "infinity"), while words such as
// "definite" or "financial" pass.
inline bool ShowsNoNonFinite(std::string_view text) {
  const auto lower = [&](size_t i) { return static_cast<char>(text[i] | 0x20); };
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    if (i > 0 && lower(i - 1) >= 'a' && lower(i - 1) <= 'z') continue;
    if ((lower(i) == 'n' && lower(i + 1) == 'a' && lower(i + 2) == 'n') ||
        (lower(i) == 'i' && lower(i + 1) == 'n' && lower(i + 2) == 'f')) {
      return false;
    }
  }
  return true;
}

// The whole dead-time line: every entry ages and may be read once the dead
// time grows. A tick only writes its newest entry, so checking the line once
// after a run is enough.
inline void CheckDeadTimeLine(const ControllerState& s) {
  for (const double v : s.u_hist) FUZZ_CHECK(std::isfinite(v));
}

// Every real the setting rules, the load and the tick write, and the newest
// entry of the dead-time line.
inline void CheckStateFinite(const ControllerState& s) {
  const double values[] = {
      s.K,          s.Ti,      s.Td,       s.N,        s.h,       s.To,      s.k2,       s.kr,
      s.Ty,         s.Tu,      s.Tref,     s.Tnum,     s.u_man,   s.load,    s.ref,      s.ref_low,
      s.ref_high,   s.km,      s.T1,       s.T2,       s.tau,     s.sigma,   s.tau_frac, s.sim_e1,
      s.sim_e2,     s.sim_phi, s.sim_g0x,  s.sim_g1x,  s.sim_g0y, s.sim_g1y, s.Tf,       s.t,
      s.ref_f,      s.y_f,     s.y_d,      s.y_d_prev, s.I_state, s.u_P,     s.u_I,      s.u_D,
      s.u_ff,       s.u_reg,   s.u,        s.u_out,    s.u_pwm,   s.x,       s.xad3,     s.xad4,
      s.xad5,       s.sim_x1,  s.sim_y,    s.t_plot,   s.t_scale, s.y_prev,  s.u_prev,   s.x_sel_prev,
      s.z_sel_prev, s.sat_pct, s.sat_plot,
  };
  for (double v : values) FUZZ_CHECK(std::isfinite(v));
  const size_t newest = static_cast<size_t>(std::max(s.u_head, 0));
  FUZZ_CHECK(newest >= s.u_hist.size() || std::isfinite(s.u_hist[newest]));
}

}  // namespace pidlab::fuzz
