#pragma once
// A horizontal bar chart as inline SVG, for an HTML page: one bar per entry in the order given,
// its label before it and its count after it, with thousands separators. Bar lengths are
// proportional to the counts of those bars: the largest spans kBarSpan pixels, a count of 0 draws
// no bar. The rest (the rows not shown one by one), if any, stands apart below them, drawn to the
// same scale, or, when it is larger than the largest bar, as a full-length bar cut by a gap. An
// incomplete count is drawn as an outlined, dashed bar and its count ends in `*`, as in the table.
// A label longer than kMaxLabelCharacters is cut with "…" before its suffix (an account id stays
// whole); each bar's tooltip holds it whole.
// The SVG uses no external reference, no script and no namespace URL (an HTML parser puts <svg>
// in its namespace by itself).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::report {

inline constexpr double kBarSpan = 400.0;
inline constexpr std::size_t kMaxLabelCharacters = 44;

struct Bar {
  std::string label;
  std::string suffix;  // after the label, never cut: " (123456789012)"
  std::int64_t count = 0;
  bool incomplete = false;
};

struct BarChart {
  std::vector<Bar> bars;
  std::optional<Bar> rest;
  bool sizes = false;  // the counts are bytes, shown in GiB
};

// `description` names the chart for readers that cannot see it (aria-label).
std::string svgBarChart(const BarChart& chart, std::string_view description);

// Whether the chart's rest is drawn as a cut bar (longer than the scale of the bars above it).
bool restIsCut(const BarChart& chart);

// `text` on one line, cut to `characters` characters (the last of them "…") when it is longer.
std::string shortLine(std::string_view text, std::size_t characters);

}  // namespace tv::report
