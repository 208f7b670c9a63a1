#pragma once
// The pieces of the class report's page: text made safe for HTML, and a
// figure of a record as an inline SVG drawing (white background, time in s
// on the horizontal axis, volts on the vertical one), so that the page is one
// file that opens anywhere without its neighbours.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pidlab {

// & < > " ' as entities: a file name or a message quoting a file's token is
// outside input and must show as text, never as markup.
std::string HtmlEscape(std::string_view text);

struct FigureSeries {
  std::string name;    // the legend's text (escaped when drawn)
  std::string colour;  // an SVG colour, the program's own
  bool dashed = false;
  std::span<const double> y;  // V, one value a time of the figure
};

// An SVG drawing of the series against t: axes with round ticks, labelled
// "t (s)" and "V", and a legend. A record longer than the figure is wide is
// thinned to the least and the greatest value of each pixel column, so that
// peaks stay. t must be non-decreasing and every series as long as t.
std::string SvgFigure(std::span<const double> t, const std::vector<FigureSeries>& series);

// Round tick values covering [lo, hi]: steps of 1, 2 or 5 times a power of
// ten, about `about` of them.
std::vector<double> NiceTicks(double lo, double hi, int about);

}  // namespace pidlab
