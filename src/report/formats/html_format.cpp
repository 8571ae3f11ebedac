#include "report/formats/html_format.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/formats/bar_chart.h"
#include "report/formats/breakdown_grid.h"
#include "report/formats/coverage_text.h"
#include "report/formats/file_names.h"
#include "report/formats/html_text.h"
#include "report/formats/message_summary.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

// The page fits a 1,280 px window: the breakdown scrolls within its own box, in both directions,
// with its header row and key column kept in view; printed, the box opens out and the header row
// repeats on every page.
constexpr std::string_view kStyle = R"(body{font-family:system-ui,sans-serif;margin:2rem;color:#1a1a1a;background:#fff;max-width:1600px}
h1{font-size:1.4rem;margin-bottom:.3rem}
h2{font-size:1.15rem;margin-top:2rem}
h3{font-size:1rem;margin:1.2rem 0 .3rem}
p.meta{margin:.1rem 0;color:#555}
table{border-collapse:separate;border-spacing:0;font-variant-numeric:tabular-nums}
th,td{border-right:1px solid #c8c8c8;border-bottom:1px solid #c8c8c8;padding:.25rem .6rem;text-align:right;white-space:nowrap;background:#fff}
tr>:first-child{border-left:1px solid #c8c8c8}
thead th{background:#eef2f7;white-space:normal;vertical-align:bottom;border-top:1px solid #c8c8c8}
th.key,td.key{text-align:left}
tfoot th,tfoot td{font-weight:bold;border-top:2px solid #555}
table.summary th{text-align:left;font-weight:normal}
table.summary tr:first-child>*{border-top:1px solid #c8c8c8}
table.summary tr.total>*{font-weight:bold}
div.breakdown{overflow:auto;max-height:80vh;max-width:100%;border:1px solid #c8c8c8;margin-top:1rem}
div.breakdown table{margin:0}
div.breakdown thead th{position:sticky;top:0;z-index:2}
div.breakdown tbody td:first-child,div.breakdown tfoot td:first-child{position:sticky;left:0;z-index:1}
div.breakdown thead th:first-child{left:0;z-index:3}
div.breakdown tr>:first-child{border-left:0}
pre{white-space:pre-wrap;margin:.2rem 0;font-size:.85rem}
svg.bars{display:block;max-width:100%;height:auto}
svg.bars text{font:12px monospace;fill:#1a1a1a}
svg.bars rect.bar{fill:#3b6ea8}
section.chart{break-inside:avoid;page-break-inside:avoid}
@media print{body{margin:0;font-size:10pt;max-width:none}table{font-size:8pt}th,td{padding:.1rem .3rem}
thead{display:table-header-group}tfoot{display:table-row-group}tr{break-inside:avoid;page-break-inside:avoid}
div.breakdown{overflow:visible;max-height:none;border:0}
div.breakdown thead th,div.breakdown tbody td:first-child,div.breakdown tfoot td:first-child{position:static}
h1,h2,h3{break-after:avoid;page-break-after:avoid}}
)";

std::string groupingTitle(const Dimensions& dimensions) {
  std::vector<std::string_view> words;
  if (dimensions.account) words.push_back("account");
  if (dimensions.region) words.push_back("region");
  if (dimensions.type) words.push_back("resource type");
  std::string title = "by";
  for (std::size_t i = 0; i < words.size(); ++i) title += fmt::format("{}{}", i == 0 ? " " : i + 1 == words.size() ? " and " : ", ", words[i]);
  return title;
}

std::string cell(std::string_view tag, const std::string& text, bool key) {
  return fmt::format("<{0}{1}>{2}</{0}>", tag, key ? " class=\"key\"" : "", htmlText(text));
}

std::string tableRow(const std::vector<std::string>& cells, std::size_t keyColumns, std::string_view tag) {
  std::string out = "<tr>";
  for (std::size_t column = 0; column < cells.size(); ++column) out += cell(tag, cells[column], column < keyColumns);
  return out + "</tr>\n";
}

std::string htmlBreakdownTable(const ReportTable& table) {
  const BreakdownGrid grid = breakdownGrid(table, NumberText::Grouped, true);
  std::string out = "<h2>Breakdown</h2>\n<div class=\"breakdown\">\n<table>\n<thead>\n" +
                    tableRow(grid.header, grid.keyColumns, "th") + "</thead>\n<tbody>\n";
  for (const auto& row : grid.rows) out += tableRow(row, grid.keyColumns, "td");
  out += "</tbody>\n<tfoot>\n" + tableRow(grid.totalRow, grid.keyColumns, "td") + "</tfoot>\n</table>\n</div>\n";
  return out;
}

// The totals per category, as the scan's totals table gives them, and how many rows they come from.
std::string summarySection(const Report& report) {
  const ReportTable& table = report.table;
  std::string out = "<h2>Summary</h2>\n<table class=\"summary\">\n";
  for (std::size_t i = 0; i < table.valueHeaders.size(); ++i) {
    out += fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", htmlText(table.valueHeaders[i]),
                       htmlText(cellText(table.total.cells[i], NumberText::Grouped, true)));
  }
  if (table.showsRowTotal()) {
    out += fmt::format("<tr class=\"total\"><th>Total</th><td>{}</td></tr>\n",
                       htmlText(cellText(table.total.total, NumberText::Grouped, true)));
  }
  return out + "</table>\n";
}

std::string coverageSection(const Report& report) {
  const std::vector<std::string> lines = coverageLines(report);
  std::string out = "<h2>Coverage</h2>\n<p>" + htmlText(lines[0]) + "</p>\n";
  if (lines.size() > 1) {
    out += "<ul>\n";
    for (std::size_t i = 1; i < lines.size(); ++i) out += "<li>" + htmlText(lines[i]) + "</li>\n";
    out += "</ul>\n";
  }
  for (const std::string& legend : legendLines(report.table)) out += "<p class=\"legend\">" + htmlText(legend) + "</p>\n";
  return out;
}

std::string messageSection(const Report& report) {
  const MessageData& messages = report.messages;
  std::string out = "<h2>Run log messages</h2>\n";
  if (messages.all == 0) return out + "<p>None.</p>\n";
  out += fmt::format("<p>{} in all{}.</p>\n<ul>\n", messages.all, messages.textsKept ? "" : " (-v lists each)");
  const auto byKind = messagesByKind(messages.texts);
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (messages.byKind[kind] == 0) continue;
    out += fmt::format("<li>{}: {}", htmlText(messageKindLabel(static_cast<MessageKind>(kind))), messages.byKind[kind]);
    if (!byKind[kind].empty()) {
      out += "\n<pre>";
      for (const RunLogMessage* message : byKind[kind]) out += htmlText(messageWithLine(*message, report.sources, ""));
      out += "</pre>\n";
    }
    out += "</li>\n";
  }
  return out + "</ul>\n";
}

std::string unknownTypeSection(const std::vector<UnknownResourceType>& unknownTypes) {
  if (unknownTypes.empty()) return {};
  std::string out = "<h2>Resource types added to no category</h2>\n<ul>\n";
  for (const UnknownResourceType& unknown : unknownTypes) {
    out += fmt::format("<li><code>{}</code>: {} in {} {}, the first on {}</li>\n", htmlText(unknown.name),
                       unknown.count, unknown.rows, unknown.rows == 1 ? "record" : "records", htmlText(unknown.firstPlace));
  }
  return out + "</ul>\n";
}

// A category's bars: the rows with the biggest counts in it (ties in the table's order), then one
// bar summing the rest, so that a chart fits a screen and its bars still add up to the total.
std::vector<Bar> chartBars(const ReportTable& chartTable, std::size_t column) {
  std::vector<const ReportRow*> rows;
  rows.reserve(chartTable.rows.size());
  for (const ReportRow& row : chartTable.rows) rows.push_back(&row);
  std::ranges::stable_sort(rows, [column](const ReportRow* a, const ReportRow* b) {
    return a->cells[column].count > b->cells[column].count;
  });
  std::vector<Bar> bars;
  for (std::size_t i = 0; i < rows.size() && i < kChartBars; ++i) {
    bars.push_back({.label = rows[i]->key[0], .count = rows[i]->cells[column].count});
  }
  if (rows.size() > kChartBars) {
    std::int64_t rest = 0;
    for (std::size_t i = kChartBars; i < rows.size(); ++i) rest += rows[i]->cells[column].count;
    bars.push_back({.label = otherRowLabel(chartTable.dimensions, rows.size() - kChartBars), .count = rest});
  }
  return bars;
}

std::string chartSection(const ReportTable& chartTable) {
  const std::string_view per = chartTable.dimensions.region ? "by region" : "by account";
  std::string out = "<h2>Charts</h2>\n";
  for (std::size_t column = 0; column < kResourceCategories.size(); ++column) {
    const ResourceCategory& category = kResourceCategories[column];
    out += fmt::format("<section class=\"chart\">\n<h3>{}</h3>\n{}</section>\n", htmlText(category.label),
                       svgBarChart(chartBars(chartTable, column), fmt::format("{} {}", category.label, per)));
  }
  return out;
}

}  // namespace

std::string htmlReport(const Report& report, GeneratedAt generated) {
  const std::string title = fmt::format("Workloads {}", groupingTitle(report.table.dimensions));
  std::string page = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<title>aws-tallyvane report: {0}</title>\n<style>\n{1}</style>\n</head>\n<body>\n"
      "<h1>{0}</h1>\n<p class=\"meta\">Run log: <code>{2}</code></p>\n<p class=\"meta\">Generated {3}</p>\n",
      htmlText(title), kStyle, htmlText(fileNamesWithoutDirectory(report.sources)), htmlText(generated.text()));
  page += summarySection(report);
  page += coverageSection(report);
  page += htmlBreakdownTable(report.table);
  page += messageSection(report);
  page += unknownTypeSection(report.unknownTypes);
  page += chartSection(report.chartTable);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace tv::report
