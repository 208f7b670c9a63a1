/*
 * Builds the HTML-safe text and the inline SVG figures of the report page. HtmlEscape replaces the
 * five characters that HTML reads as markup. NiceTicks picks round axis values. SvgFigure maps
 * time and volts into a fixed 640 by 260 drawing, whose plot area is inset for the tick labels and
 * the legend. On that area it draws grid lines at NiceTicks' values, then one polyline and one
 * legend entry for each series.
 */
#include "app/SimReportHtml.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/NumberText.h"

namespace pidlab {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  // Reserving the input's length suffices when nothing needs escaping; each entity only makes the
  // text longer.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<double> NiceTicks(double lo, double hi, int about) {
  std::vector<double> ticks;
  // An empty or reversed range, a count below one, or an infinite span gives no ticks.
  if (!(hi > lo) || about < 1 || !std::isfinite(hi - lo)) return ticks;
  // The step of 1, 2, 5 or 10 times the power of ten of the rough step that
  // gives the count nearest to the one asked for.
  const double power = std::pow(10.0, std::floor(std::log10((hi - lo) / about)));
  double step = power;
  double best = -1;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    // The 1e-9 margins still count a bound that is a multiple of the step up to rounding.
    const double count = std::floor(hi / (m * power) + 1e-9) - std::ceil(lo / (m * power) - 1e-9) + 1;
    // Only a strictly closer count replaces the best, so a tie keeps the smaller multiple.
    if (best < 0 || std::abs(count - about) < best) {
      best = std::abs(count - about);
      step = m * power;
    }
  }
  const double first = std::ceil(lo / step - 1e-9);
  for (double i = first; i * step <= hi + step * 1e-9; ++i) {
    const double v = i * step;
    // A value within a billionth of a step of zero is written as exactly 0, so no tiny rounding
    // residue reaches a label.
    ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

namespace {

constexpr double kWidth = 640, kHeight = 260;
constexpr double kLeft = 56, kRight = 120, kTop = 12, kBottom = 40;
// This leaves a plot area of 464 by 208; kRight keeps the room for the legend to the right of the
// plot.
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

// Coordinates in the drawing: two decimals are a hundredth of a pixel.
std::string Px(double v) {
  char buf[64];
  // to_chars ignores the locale, so coordinates always use a decimal point.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

std::string Label(double v) {
  return FormatReal(v, '.');
}

}  // namespace

std::string SvgFigure(std::span<const double> t, const std::vector<FigureSeries>& series) {
  const size_t n = t.size();
  double t0 = n > 0 ? t.front() : 0, t1 = n > 0 ? t.back() : 1;
  // One sample or a zero time span widens the range to one second, so x_of never divides by zero.
  if (!(t1 > t0)) t1 = t0 + 1;
  double lo = 0, hi = 0;
  bool any = false;
  for (const FigureSeries& s : series) {
    for (const double v : s.y) {
      // Non-finite values stay out of the range here, and out of the lines below.
      if (!std::isfinite(v)) continue;
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  if (!any) lo = 0, hi = 1;
  // A flat signal gets a one-volt band around it, followed by the 5 % padding: all values at 2 V
  // give 1.45 to 2.55.
  if (!(hi > lo)) lo -= 0.5, hi += 0.5;
  const double pad = 0.05 * (hi - lo);
  lo -= pad;
  hi += pad;
  auto x_of = [&](double tv) { return kLeft + (tv - t0) / (t1 - t0) * kPlotW; };
  // SVG's y grows downward, so hi maps to the top edge of the plot.
  auto y_of = [&](double v) { return kTop + (hi - v) / (hi - lo) * kPlotH; };

  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Px(kWidth) + "\" height=\"" +
                    Px(kHeight) + "\" viewBox=\"0 0 " + Px(kWidth) + " " + Px(kHeight) +
                    "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += "<rect x=\"" + Px(kLeft) + "\" y=\"" + Px(kTop) + "\" width=\"" + Px(kPlotW) + "\" height=\"" +
         Px(kPlotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
  for (const double v : NiceTicks(t0, t1, 8)) {
    const std::string x = Px(x_of(v));
    out += "<line x1=\"" + x + "\" y1=\"" + Px(kTop) + "\" x2=\"" + x + "\" y2=\"" + Px(kTop + kPlotH) +
           "\" stroke=\"#dddddd\"/>\n";
    out += "<text x=\"" + x + "\" y=\"" + Px(kTop + kPlotH + 14) + "\" text-anchor=\"middle\">" + Label(v) +
           "</text>\n";
  }
  for (const double v : NiceTicks(lo, hi, 6)) {
    const std::string y = Px(y_of(v));
    out += "<line x1=\"" + Px(kLeft) + "\" y1=\"" + y + "\" x2=\"" + Px(kLeft + kPlotW) + "\" y2=\"" + y +
           "\" stroke=\"#dddddd\"/>\n";
    out += "<text x=\"" + Px(kLeft - 4) + "\" y=\"" + Px(y_of(v) + 4) + "\" text-anchor=\"end\">" + Label(v) +
           "</text>\n";
  }
  out += "<text x=\"" + Px(kLeft + kPlotW / 2) + "\" y=\"" + Px(kHeight - 6) +
         "\" text-anchor=\"middle\">t (s)</text>\n";
  out += "<text x=\"14\" y=\"" + Px(kTop + kPlotH / 2) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " + Px(kTop + kPlotH / 2) + ")\">V</text>\n";

  // A pixel column holds at most its least and its greatest value.
  const size_t columns = static_cast<size_t>(kPlotW);
  // Each legend entry sits 16 px below the one before it.
  int row = 0;
  for (const FigureSeries& s : series) {
    std::string points;
    auto add = [&](size_t i) {
      // A non-finite value is skipped, so the line joins its neighbours across it.
      if (!std::isfinite(s.y[i])) return;
      points += Px(x_of(t[i])) + "," + Px(y_of(s.y[i])) + " ";
    };
    const size_t m = std::min(n, s.y.size());
    // Up to two points per pixel column, the samples are drawn as they are. Above that, every bin
    // holds at least two samples.
    if (m <= 2 * columns) {
      for (size_t i = 0; i < m; ++i) add(i);
    } else {
      for (size_t c = 0; c < columns; ++c) {
        // Bin c runs from sample m*c/columns up to, but not including, m*(c+1)/columns. For m =
        // 1000 and 464 columns, bin 0 holds samples 0 and 1, and bin 1 holds samples 2 and 3.
        const size_t b = m * c / columns, e = m * (c + 1) / columns;
        size_t lo_i = b, hi_i = b;
        for (size_t i = b; i < e; ++i) {
          if (s.y[i] < s.y[lo_i]) lo_i = i;
          if (s.y[i] > s.y[hi_i]) hi_i = i;
        }
        // The two extremes are added in time order, so the polyline never runs back within its
        // column.
        add(std::min(lo_i, hi_i));
        if (lo_i != hi_i) add(std::max(lo_i, hi_i));
      }
    }
    out += "<polyline fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"1.5\"" +
           (s.dashed ? " stroke-dasharray=\"6 3\"" : "") + " points=\"" + points + "\"/>\n";
    const double ly = kTop + 10 + 16 * row++;
    const double lx = kLeft + kPlotW + 10;
    out += "<line x1=\"" + Px(lx) + "\" y1=\"" + Px(ly) + "\" x2=\"" + Px(lx + 20) + "\" y2=\"" + Px(ly) +
           "\" stroke=\"" + s.colour + "\" stroke-width=\"1.5\"" +
           (s.dashed ? " stroke-dasharray=\"6 3\"" : "") + "/>\n";
    out += "<text x=\"" + Px(lx + 24) + "\" y=\"" + Px(ly + 4) + "\">" + HtmlEscape(s.name) + "</text>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace pidlab
