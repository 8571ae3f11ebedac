/*
 * Draws the chart in two steps: it measures every label and count to fix the columns, then emits
 * one row of SVG per bar. Labels and counts are measured through the same functions that draw
 * them, so the reserved widths match the text. The largest ordinary bar alone sets the scale; the
 * rest never changes it, and is drawn cut when it would run past the span.
 */
#include "report/formats/bar_chart.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/formats/breakdown_grid.h"
#include "report/formats/html_text.h"
#include "report/formats/visible_text.h"
#include "utils/utf8.h"

namespace tv::report {
namespace {

// Layout, in pixels; text is 12px monospace, about 7.2px a character.
constexpr double kCharWidth = 7.3;
constexpr double kRowHeight = 20.0;
constexpr double kBarHeight = 14.0;
constexpr double kTextBaseline = 11.0;
constexpr double kBarGap = 6.0;
constexpr double kRestGap = 10.0;  // the space that sets the rest apart
constexpr double kCutWidth = 8.0;  // the gap in a cut bar

double textWidth(std::string_view text) { return kCharWidth * static_cast<double>(utf8::countCodePoints(text)); }

// Gives 0 for a chart without bars or with zero counts only; callers must not divide by it
// unchecked.
std::int64_t largestBar(const BarChart& chart) {
  std::int64_t largest = 0;
  for (const Bar& bar : chart.bars) largest = std::max(largest, bar.count);
  return largest;
}

// The label as drawn: cut so that it and its suffix fit kMaxLabelCharacters.
std::string drawnLabel(const Bar& bar) {
  const std::string suffix = visibleLine(bar.suffix);
  // A suffix such as " (123456789012)" has 15 characters and leaves 29 for the label. The inner
  // minimum caps the deduction at 36, so the label keeps at least 8 characters however long the
  // suffix is, and the subtraction can't wrap.
  const std::size_t room = kMaxLabelCharacters - std::min(kMaxLabelCharacters - 8, utf8::countCodePoints(suffix));
  return shortLine(bar.label, room) + suffix;
}

std::string countText(const Bar& bar, bool sizes) {
  return cellText({.count = bar.count, .incomplete = bar.incomplete}, NumberText::Grouped, true,
                  sizes ? Measure::Capacity : Measure::Count);
}

// Values shared by all rows: the x where bars begin, and the pixels per unit of count.
struct Layout {
  double barStart = 0;
  double scale = 0;
};

// One row: the label, the bar (cut when `cut`) with its tooltip, the count.
std::string barRow(const Bar& bar, bool sizes, double top, const Layout& layout, bool cut, std::string_view kind) {
  const std::string label = visibleLine(bar.label + bar.suffix);
  const std::string count = countText(bar, sizes);
  // A cut bar takes the full span whatever its count, which keeps it and its count text inside the
  // width computed for the drawing.
  const double length = cut ? kBarSpan : static_cast<double>(bar.count) * layout.scale;
  const std::string classes = fmt::format("bar{}{}", kind, bar.incomplete ? " incomplete" : "");
  // Anchored at its end, the label finishes 6 pixels left of the bar, so labels of different
  // lengths line up on the right.
  std::string out = fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>", layout.barStart - kBarGap,
                                top + kTextBaseline, htmlText(drawnLabel(bar)));
  out += fmt::format("<rect class=\"{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"><title>{}: {}</title></rect>", classes,
                     layout.barStart, top, length, kBarHeight, htmlText(label), count);
  if (cut) {
    // A slanted gap across the bar: its length is not to scale.
    const double x = layout.barStart + kBarSpan * 0.6;
    // The gap is 8 pixels wide, leans 4 pixels to the left at the bottom, and reaches one pixel
    // beyond the bar above and below so that no edge of it shows through.
    out += fmt::format("<polygon class=\"cut\" points=\"{},{} {},{} {},{} {},{}\"/>", x, top - 1, x + kCutWidth, top - 1,
                       x + kCutWidth / 2, top + kBarHeight + 1, x - kCutWidth / 2, top + kBarHeight + 1);
  }
  out += fmt::format("<text class=\"count\" x=\"{}\" y=\"{}\">{}</text>\n", layout.barStart + length + kBarGap,
                     top + kTextBaseline, htmlText(count));
  return out;
}

}  // namespace

std::string shortLine(std::string_view text, std::size_t characters) {
  std::string line = visibleLine(text);
  if (utf8::countCodePoints(line) <= characters) return line;
  std::string_view rest = line;
  std::size_t bytes = 0;
  // Keeps one character fewer than allowed, leaving room for the ellipsis. Whole code points are
  // counted in bytes, so the resize can't split one. With a limit of 5, "abc def" keeps "abc ",
  // loses the blank and becomes "abc…".
  for (std::size_t kept = 0; kept + 1 < characters && !rest.empty(); ++kept) {
    const std::size_t width = utf8::decodeFirst(rest).width;
    bytes += width;
    rest.remove_prefix(width);
  }
  line.resize(bytes);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\u2026";
}

// A rest equal to the largest bar still fits the scale and isn't cut. Without bars the largest is
// 0, so any positive rest is cut.
bool restIsCut(const BarChart& chart) { return chart.rest && chart.rest->count > largestBar(chart); }

std::string svgBarChart(const BarChart& chart, std::string_view description) {
  const std::int64_t largest = largestBar(chart);
  double labelWidth = 0;
  double countWidth = 0;
  auto measure = [&](const Bar& bar) {
    labelWidth = std::max(labelWidth, textWidth(drawnLabel(bar)));
    countWidth = std::max(countWidth, textWidth(countText(bar, chart.sizes)));
  };
  std::ranges::for_each(chart.bars, measure);
  if (chart.rest) measure(*chart.rest);

  // If the largest count is 200, the scale is 2 pixels per unit and a count of 50 is 100 pixels
  // long. With no positive count the scale is 0, which avoids a division by zero.
  const Layout layout{.barStart = labelWidth + 2 * kBarGap,
                      .scale = largest > 0 ? kBarSpan / static_cast<double>(largest) : 0.0};
  // With three bars this is 3 + 60 + 10 = 73. The height is then 73 + 20 + 3 = 96 with a rest, or
  // 73 - 10 + 3 = 66 without one, where the separating gap is taken back.
  const double restTop = kBarGap / 2 + kRowHeight * static_cast<double>(chart.bars.size()) + kRestGap;
  const double width = layout.barStart + kBarSpan + kBarGap + countWidth + kBarGap;
  const double height = chart.rest ? restTop + kRowHeight + kBarGap / 2 : restTop - kRestGap + kBarGap / 2;

  std::string svg = fmt::format(
      "<svg class=\"bars\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" role=\"img\" aria-label=\"{2}\">\n", width,
      height, htmlText(description));
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    svg += barRow(chart.bars[i], chart.sizes, kBarGap / 2 + kRowHeight * static_cast<double>(i), layout, false, "");
  }
  if (chart.rest) {
    const double ruleY = restTop - kRestGap / 2;
    svg += fmt::format("<line class=\"apart\" x1=\"0\" y1=\"{0}\" x2=\"{1}\" y2=\"{0}\"/>\n", ruleY, width);
    // The kind begins with a blank because it is appended straight to "bar" in the class
    // attribute.
    svg += barRow(*chart.rest, chart.sizes, restTop, layout, restIsCut(chart), " rest");
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tv::report
