#pragma once
// A horizontal bar chart as inline SVG, for an HTML page: one bar per entry in the order given,
// its label before it and its count after it. Bar lengths are proportional to the counts: the
// largest count spans kBarSpan pixels, a count of 0 draws no bar. The SVG uses no external
// reference, no script and no namespace URL (an HTML parser puts <svg> in its namespace by itself).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv::report {

inline constexpr double kBarSpan = 400.0;

struct Bar {
  std::string label;
  std::int64_t count = 0;
};

// `description` names the chart for readers that cannot see it (aria-label).
std::string svgBarChart(const std::vector<Bar>& bars, std::string_view description);

}  // namespace tv::report
