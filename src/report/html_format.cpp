/*
 * Renders the report as one HTML page with its style sheet and charts inside it. htmlReport writes
 * the head and then appends the sections in reading order: coverage, breakdown, messages, unknown
 * resource types and charts. Each section function returns complete markup with its own tags
 * closed, so sections can be moved or left out without touching the others. Texts from the report
 * go through htmlText where they are put into the markup, except in the charts, whose labels are
 * handed to svgBarChart as they are.
 */
#include "report/html_format.h"

#include <fmt/format.h>

#include "report/bar_chart.h"
#include "report/breakdown_grid.h"
#include "report/coverage_text.h"
#include "report/html_text.h"
#include "report/message_summary.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

constexpr std::string_view kStyle = R"(body{font-family:system-ui,sans-serif;margin:2rem;color:#1a1a1a;background:#fff}
h1{font-size:1.4rem}
h2{font-size:1.15rem;margin-top:2rem}
h3{font-size:1rem;margin:1.2rem 0 .3rem}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{border:1px solid #c8c8c8;padding:.25rem .6rem;text-align:right;white-space:nowrap}
thead th{background:#eef2f7}
th.key,td.key{text-align:left}
tfoot th,tfoot td{font-weight:bold;border-top:2px solid #555}
pre{white-space:pre-wrap;margin:.2rem 0;font-size:.85rem}
svg.bars{display:block;max-width:100%;height:auto}
svg.bars text{font:12px monospace;fill:#1a1a1a}
svg.bars rect.bar{fill:#3b6ea8}
section.chart{break-inside:avoid;page-break-inside:avoid}
@media print{body{margin:0;font-size:10pt}table{font-size:8pt}th,td{padding:.1rem .3rem}thead{display:table-header-group}}
)";

std::string groupingTitle(const Dimensions& dimensions) {
  std::vector<std::string_view> words;
  if (dimensions.account) words.push_back("account");
  if (dimensions.region) words.push_back("region");
  if (dimensions.type) words.push_back("resource type");
  std::string title = "by";
  // The last word is joined by "and", those between by commas: two dimensions give "by account and
  // region", three give "by account, region and resource type". With none the title is just "by".
  for (std::size_t i = 0; i < words.size(); ++i) title += fmt::format("{}{}", i == 0 ? " " : i + 1 == words.size() ? " and " : ", ", words[i]);
  return title;
}

// Only the text is escaped; the tag goes into the markup as given and must be a plain element
// name. The class on key cells is what the style sheet uses to align them left.
std::string cell(std::string_view tag, const std::string& text, bool key) {
  return fmt::format("<{0}{1}>{2}</{0}>", tag, key ? " class=\"key\"" : "", htmlText(text));
}

std::string tableRow(const std::vector<std::string>& cells, std::size_t keyColumns, std::string_view tag) {
  std::string out = "<tr>";
  for (std::size_t column = 0; column < cells.size(); ++column) out += cell(tag, cells[column], column < keyColumns);
  return out + "</tr>\n";
}

std::string breakdownTable(const ReportTable& table) {
  const BreakdownGrid grid = breakdownGrid(table, NumberText::Grouped, true);
  std::string out = "<table>\n<thead>\n" + tableRow(grid.header, grid.keyColumns, "th") + "</thead>\n<tbody>\n";
  for (const auto& row : grid.rows) out += tableRow(row, grid.keyColumns, "td");
  // The total row stands in the table's foot, where the style sheet sets it in bold under a
  // thicker line.
  out += "</tbody>\n<tfoot>\n" + tableRow(grid.totalRow, grid.keyColumns, "td") + "</tfoot>\n</table>\n";
  return out;
}

std::string coverageSection(const Report& report) {
  const std::vector<std::string> lines = coverageLines(report);
  // The first line becomes the paragraph, so coverageLines must return at least one; the others
  // form a list, which is left out when there are none, so that no empty list appears.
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
  // When the texts were not kept, the sentence names the option that lists them, and the items
  // below show only the number for each kind.
  out += fmt::format("<p>{} in all{}.</p>\n<ul>\n", messages.all, messages.textsKept ? "" : " (-v lists each)");
  const auto byKind = messagesByKind(messages.texts);
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    // Kinds that did not occur are skipped. This count and the kept texts are separate, so the
    // block of texts below has its own test for being empty.
    if (messages.byKind[kind] == 0) continue;
    out += fmt::format("<li>{}: {}", htmlText(messageKindLabel(static_cast<MessageKind>(kind))), messages.byKind[kind]);
    if (!byKind[kind].empty()) {
      out += "\n<pre>";
      // Nothing is put between the messages, so the line ends within the block have to come from
      // messageWithLine.
      for (const RunLogMessage* message : byKind[kind]) out += htmlText(messageWithLine(*message, report.sources, ""));
      out += "</pre>\n";
    }
    out += "</li>\n";
  }
  return out + "</ul>\n";
}

std::string unknownTypeSection(const std::vector<UnknownResourceType>& unknownTypes) {
  // Without unknown types the section disappears together with its heading.
  if (unknownTypes.empty()) return {};
  std::string out = "<h2>Resource types added to no category</h2>\n<ul>\n";
  for (const UnknownResourceType& unknown : unknownTypes) {
    out += fmt::format("<li><code>{}</code>: {} in {} {}, the first on {}</li>\n", htmlText(unknown.name),
                       unknown.count, unknown.rows, unknown.rows == 1 ? "record" : "records", htmlText(unknown.firstPlace));
  }
  return out + "</ul>\n";
}

// Draws one chart per resource category with one bar per row. It gets a table of its own rather
// than the breakdown's: its rows need at least one key, which labels the bar, and a cell for each
// entry of kResourceCategories in that same order.
std::string chartSection(const ReportTable& chartTable) {
  const std::vector<ReportRow>& rows = chartTable.rows;
  const std::string_view per = chartTable.dimensions.region ? "by region" : "by account";
  std::string out = "<h2>Charts</h2>\n";
  for (std::size_t column = 0; column < kResourceCategories.size(); ++column) {
    const ResourceCategory& category = kResourceCategories[column];
    std::vector<Bar> bars;
    bars.reserve(rows.size());
    for (const ReportRow& row : rows) bars.push_back({.label = row.key[0], .count = row.cells[column].count});
    // The chart is inserted as finished markup, so escaping the bar labels and the chart's title
    // is left to svgBarChart. The heading is escaped here.
    out += fmt::format("<section class=\"chart\">\n<h3>{}</h3>\n{}</section>\n", htmlText(category.label),
                       svgBarChart(bars, fmt::format("{} {}", category.label, per)));
  }
  return out;
}

}  // namespace

std::string htmlReport(const Report& report) {
  const std::string title = fmt::format("Workloads {}", groupingTitle(report.table.dimensions));
  std::string sources;
  for (const std::string& source : report.sources) sources += (sources.empty() ? "" : ", ") + source;
  // The style sheet is passed as an argument and not written into the format string, where fmt
  // would take its braces for replacement fields. The title is used twice, in the head and as the
  // page's heading.
  std::string page = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<title>aws-tallyvane report: {0}</title>\n<style>\n{1}</style>\n</head>\n<body>\n"
      "<h1>{0}</h1>\n<p>Run log: <code>{2}</code></p>\n",
      htmlText(title), kStyle, htmlText(sources));
  page += coverageSection(report);
  page += breakdownTable(report.table);
  page += messageSection(report);
  page += unknownTypeSection(report.unknownTypes);
  page += chartSection(report.chartTable);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace tv::report
