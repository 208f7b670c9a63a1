#pragma once
// The kinds of simulated process and the valve characteristic in front of
// them, with the words the parameter file, pidlab-sim and the window use.
//
//   lags              km e^(-tau s) / ((1 + T1 s)(1 + T2 s))
//   integrating       kv e^(-tau s) / (s (1 + T2 s)), driven by w - u0: a tank
//                     level whose inflow is w and whose outflow is u0
//   inverse-response  km (1 - Tz s) e^(-tau s) / ((1 + T1 s)(1 + T2 s)), Tz > 0
//
// The valve maps the control signal u to the process input w, both over the
// board's output range 0..5 V: with v = u/5 held to 0..1, w = 5 f(v), where
//   linear            f = v (and u passes unchanged, also outside 0..5 V)
//   quick-opening     f = sqrt(v)
//   equal-percentage  f = (R^v - 1)/(R - 1), R the rangeability: the
//                     textbook R^(v-1) moved down so that a shut valve
//                     passes nothing, equal percentage away from shut.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pidlab {

enum class ProcessKind : int32_t { Lags = 0, Integrating = 1, InverseResponse = 2 };
enum class ValveKind : int32_t { Linear = 0, QuickOpening = 1, EqualPercentage = 2 };

inline constexpr ProcessKind kProcessKinds[] = {ProcessKind::Lags, ProcessKind::Integrating,
                                                ProcessKind::InverseResponse};
inline constexpr ValveKind kValveKinds[] = {ValveKind::Linear, ValveKind::QuickOpening,
                                            ValveKind::EqualPercentage};

// "lags", "integrating", "inverse-response"; "linear", "quick-opening",
// "equal-percentage". Parsing takes exactly these words.
const char* ProcessKindName(ProcessKind kind);
const char* ValveKindName(ValveKind valve);
std::optional<ProcessKind> ParseProcessKind(std::string_view word);
std::optional<ValveKind> ParseValveKind(std::string_view word);
// The words one may give, for a message: "lags, integrating, inverse-response".
const char* ProcessKindWords();
const char* ValveKindWords();

// The process input w (V) for the control signal u (V).
double ValveOutput(ValveKind valve, double R, double u);

}  // namespace pidlab
