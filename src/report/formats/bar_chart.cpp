#include "report/formats/bar_chart.h"

#include <algorithm>

#include <fmt/format.h>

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

double textWidth(std::string_view text) {
  return kCharWidth * static_cast<double>(utf8::countCodePoints(visibleLine(text)));
}

}  // namespace

std::string svgBarChart(const std::vector<Bar>& bars, std::string_view description) {
  std::int64_t largest = 0;
  double labelWidth = 0;
  double countWidth = 0;
  for (const Bar& bar : bars) {
    largest = std::max(largest, bar.count);
    labelWidth = std::max(labelWidth, textWidth(bar.label));
    countWidth = std::max(countWidth, textWidth(fmt::format("{}", bar.count)));
  }
  const double barStart = labelWidth + 2 * kBarGap;
  const double width = barStart + kBarSpan + kBarGap + countWidth + kBarGap;
  const double height = kRowHeight * static_cast<double>(bars.size()) + kBarGap;
  const double scale = largest > 0 ? kBarSpan / static_cast<double>(largest) : 0.0;

  std::string svg = fmt::format(
      "<svg class=\"bars\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" role=\"img\" aria-label=\"{2}\">\n", width,
      height, htmlText(description));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const std::string label = htmlText(visibleLine(bar.label));
    const double top = kBarGap / 2 + kRowHeight * static_cast<double>(i);
    const double length = static_cast<double>(bar.count) * scale;
    svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>", barStart - kBarGap, top + kTextBaseline, label);
    svg += fmt::format("<rect class=\"bar\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"><title>{}: {}</title></rect>",
                       barStart, top, length, kBarHeight, label,
                       bar.count);
    svg += fmt::format("<text class=\"count\" x=\"{}\" y=\"{}\">{}</text>\n", barStart + length + kBarGap,
                       top + kTextBaseline, bar.count);
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tv::report
