#include "ui/StripChart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "display/ChartGeometry.h"
#include "engine/SettingRules.h"

namespace pidlab {

namespace {

// Em height of the label font, pixels: small enough that a digit's ink fits
// the 6 pixels per character that the label's placement assumes.
constexpr int kLabelFontPixels = 11;
// The characters a label can hold, in the order of their cells.
constexpr std::string_view kLabelGlyphs = "0123456789-";

// 0x00BBGGRR to the image's 0xFFRRGGBB.
QRgb ToRgb(Colour c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Bounding box of painted pixels, grown pixel by pixel.
struct Bounds {
  int32_t left = std::numeric_limits<int32_t>::max();
  int32_t top = std::numeric_limits<int32_t>::max();
  int32_t right = std::numeric_limits<int32_t>::min();
  int32_t bottom = std::numeric_limits<int32_t>::min();
  void Add(int32_t x, int32_t y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  QRect Rect() const { return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)); }
};

}  // namespace

int ChartScaleFor(double device_pixel_ratio) {
  if (!(device_pixel_ratio > 1)) return 1;
  // A ratio a hair above a whole number (1.0000001 from a scaled screen) is that number.
  const double up = std::ceil(device_pixel_ratio - 1e-6);
  return up >= kMaxChartScale ? kMaxChartScale : static_cast<int>(up);
}

StripChart::StripChart(int scale)
    : scale_(std::clamp(scale, 1, kMaxChartScale)),
      image_(kChartWidth * scale_, kChartHeight * scale_, QImage::Format_RGB32) {
  image_.setDevicePixelRatio(scale_);
  image_.fill(ToRgb(Rgb(0, 0, 0)));

  QFont font;  // the application's default face, small
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kLabelFontPixels * scale_);
  // Ink or no ink, nothing between: blended edge pixels would be colours the
  // chart never chose, and could even match the fill's border colour.
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  label_height_ = std::max(metrics.height(), 1);

  // Each character in its own cell: a font with wider digits keeps the
  // label's length and position and loses only the edge of its ink.
  const int32_t cell_width = kLabelCharWidth * scale_;
  const size_t cell_size = static_cast<size_t>(cell_width) * label_height_;
  glyph_cells_.assign(kLabelGlyphs.size() * cell_size, 0);
  QImage cell(cell_width, label_height_, QImage::Format_RGB32);
  for (size_t k = 0; k < kLabelGlyphs.size(); ++k) {
    cell.fill(Qt::black);
    {
      QPainter painter(&cell);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(QPoint(0, metrics.ascent()), QString(QLatin1Char(kLabelGlyphs[k])));
    }
    for (int32_t y = 0; y < label_height_; ++y) {
      for (int32_t x = 0; x < cell_width; ++x) {
        glyph_cells_[k * cell_size + static_cast<size_t>(y) * cell_width + x] =
            (cell.pixel(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
      }
    }
  }
}

QRect StripChart::ToLogical(const QRect& r) const {
  if (r.isEmpty()) return r;
  return QRect(QPoint(r.left() / scale_, r.top() / scale_), QPoint(r.right() / scale_, r.bottom() / scale_));
}

template <typename Dot>
void StripChart::ScaledSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Dot&& dot) const {
  const int32_t width = image_.width();
  const int32_t height = image_.height();
  const int32_t k = scale_;
  if (k == 1) {
    RasteriseSegment(x0, y0, x1, y1, width, height, dot);
    return;
  }
  // The segment between the centres of its end pixels' squares, at image
  // resolution, each visited pixel widened to a k x k square. Far-off ends
  // (a diverging signal) are first brought within 2^26 logical pixels, so
  // the image coordinates fit 32 bits; what is seen of such a line is the
  // same steep stroke. The frame is shifted by k so that squares of pixels
  // just outside the image still reach in.
  static constexpr int64_t kFar = int64_t{1} << 26;
  const auto at = [k](int32_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kFar, kFar) * k + k / 2 + k);
  };
  RasteriseSegment(at(x0), at(y0), at(x1), at(y1), width + 2 * k, height + 2 * k, [&](int32_t x, int32_t y) {
    const int32_t left = x - k - k / 2;
    const int32_t top = y - k - k / 2;
    for (int32_t yy = std::max(top, 0); yy < std::min(top + k, height); ++yy)
      for (int32_t xx = std::max(left, 0); xx < std::min(left + k, width); ++xx) dot(xx, yy);
  });
}

ChartStep StripChart::DrawChartStep(ControllerState& s, int32_t t_whole) {
  return Paint(PlanChartStep(s, t_whole));
}

ChartStep StripChart::Paint(const ChartPlan& p) {
  ChartStep result;
  result.one_shot_stopped = p.one_shot_stopped;
  if (!p.plot_on) return result;
  pen_ = p.x1;
  sweep_start_ = p.sweep_start;
  const int32_t width = image_.width();
  const int32_t height = image_.height();
  uchar* const bits = image_.bits();
  const qsizetype stride = image_.bytesPerLine();
  auto row_of = [&](int32_t y) { return reinterpret_cast<QRgb*>(bits + y * stride); };

  // Erase band, clipped to the image (x0 may sit anywhere in the 32-bit range).
  const int64_t k = scale_;
  const int64_t band_left = std::max<int64_t>((int64_t{p.x0} + 1) * k, 0);
  const int64_t band_right = std::min<int64_t>((int64_t{p.x0} + kEraseBandWidth + 1) * k - 1, width - 1);
  if (band_left <= band_right) {
    const QRgb bg = ToRgb(p.bg);
    for (int32_t y = 0; y < height; ++y) {
      std::fill(row_of(y) + band_left, row_of(y) + band_right + 1, bg);
    }
    result.changed =
        QRect(QPoint(static_cast<int>(band_left), 0), QPoint(static_cast<int>(band_right), height - 1));
  }

  Bounds painted;
  for (int k = 0; k < kTraceCount; ++k) {
    if (!p.shown[k]) continue;
    const QRgb rgb = ToRgb(p.colour[k]);
    ScaledSegment(p.x0, p.row_start[k], p.x1, p.row_end[k], [&](int32_t x, int32_t y) {
      row_of(y)[x] = rgb;
      painted.Add(x, y);
    });
  }
  result.changed |= painted.Rect();

  if (p.label) DrawLabel(p.t_whole, p.x0, p.digit, p.bg, result.changed);
  return result;
}

void StripChart::DrawLabel(int32_t t_whole, int32_t x0, Colour digit, Colour bg, QRect& changed) {
  const LabelText text = MakeLabelText(t_whole);
  const int64_t cell_width = int64_t{kLabelCharWidth} * scale_;
  const int64_t left = int64_t{LabelLeft(x0, text.length)} * scale_;
  const int64_t right = left + cell_width * text.length;  // exclusive
  // The box: kLabelCharWidth logical pixels per character, one font height, clipped to the image.
  const int64_t clip_left = std::max<int64_t>(left, 0);
  const int64_t clip_right = std::min<int64_t>(right, image_.width());
  const int32_t top = kLabelTop * scale_;
  const int32_t bottom = std::min(top + label_height_, image_.height());  // exclusive
  if (clip_left >= clip_right || top >= bottom) return;

  const QRgb ink = ToRgb(digit);
  const QRgb paper = ToRgb(bg);
  const size_t cell_size = static_cast<size_t>(cell_width) * label_height_;
  for (int32_t y = top; y < bottom; ++y) {
    QRgb* const line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int64_t x = clip_left; x < clip_right; ++x) {
      const int64_t i = (x - left) / cell_width;
      const char c = text.chars[static_cast<size_t>(i)];
      const size_t glyph = c == '-' ? 10 : static_cast<size_t>(c - '0');
      const size_t at = glyph * cell_size + static_cast<size_t>(y - top) * static_cast<size_t>(cell_width) +
                        static_cast<size_t>((x - left) % cell_width);
      line[x] = glyph_cells_[at] ? ink : paper;
    }
  }
  changed |=
      QRect(QPoint(static_cast<int>(clip_left), top), QPoint(static_cast<int>(clip_right - 1), bottom - 1));
}

QRect StripChart::ClearChart(Colour bg) {
  const int32_t width = image_.width();
  const int32_t height = image_.height();
  pen_ = -1;
  if (width <= 0 || height <= 0) return {};
  const QRgb fill = ToRgb(bg);
  uchar* const bits = image_.bits();
  const qsizetype stride = image_.bytesPerLine();
  auto pixel = [&](int32_t x, int32_t y) -> QRgb& { return reinterpret_cast<QRgb*>(bits + y * stride)[x]; };

  // A pixel is filled once: the mask, not the colour, tells what is done,
  // because pixels may already have the fill colour and the fill colour may
  // even be the border colour.
  filled_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  auto open = [&](int32_t x, int32_t y) {
    return filled_[static_cast<size_t>(y) * width + x] == 0 && (pixel(x, y) & 0xFFFFFFu) != kFillBorderRgb;
  };

  // Span fill: each seed grows into the widest open run on its row; the rows
  // above and below get one seed per open run under that span.
  Bounds done;
  seeds_.clear();
  seeds_.emplace_back(0, 0);
  while (!seeds_.empty()) {
    const auto [x, y] = seeds_.back();
    seeds_.pop_back();
    if (!open(x, y)) continue;
    int32_t left = x;
    while (left > 0 && open(left - 1, y)) --left;
    int32_t right = x;
    while (right < width - 1 && open(right + 1, y)) ++right;
    for (int32_t i = left; i <= right; ++i) {
      pixel(i, y) = fill;
      filled_[static_cast<size_t>(y) * width + i] = 1;
    }
    done.Add(left, y);
    done.Add(right, y);
    for (const int32_t ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= height) continue;
      bool in_run = false;
      for (int32_t i = left; i <= right; ++i) {
        const bool o = open(i, ny);
        if (o && !in_run) seeds_.emplace_back(i, ny);
        in_run = o;
      }
    }
  }
  return done.Rect();
}

}  // namespace pidlab
