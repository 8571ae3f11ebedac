#include "report/html_format.h"

#include <fmt/format.h>

#include "report/bar_chart.h"
#include "report/breakdown_grid.h"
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

std::string_view groupingTitle(Grouping grouping) {
  switch (grouping) {
    case Grouping::Account: return "by account";
    case Grouping::Region: return "by region";
    case Grouping::AccountRegion: return "by account and region";
  }
  return "";
}

std::string cell(std::string_view tag, const std::string& text, bool key) {
  return fmt::format("<{0}{1}>{2}</{0}>", tag, key ? " class=\"key\"" : "", htmlText(text));
}

std::string tableRow(const std::vector<std::string>& cells, std::size_t keyColumns, std::string_view tag) {
  std::string out = "<tr>";
  for (std::size_t column = 0; column < cells.size(); ++column) out += cell(tag, cells[column], column < keyColumns);
  return out + "</tr>\n";
}

std::string breakdownTable(const BreakdownGrid& grid) {
  std::string out = "<table>\n<thead>\n" + tableRow(grid.header, grid.keyColumns, "th") + "</thead>\n<tbody>\n";
  for (const auto& row : grid.rows) out += tableRow(row, grid.keyColumns, "td");
  out += "</tbody>\n<tfoot>\n" + tableRow(grid.totalRow, grid.keyColumns, "td") + "</tfoot>\n</table>\n";
  return out;
}

std::string messageSection(const RunLogContents& contents, bool verbose) {
  std::string out = "<h2>Run log messages</h2>\n";
  if (contents.messages.empty()) return out + "<p>None.</p>\n";
  out += fmt::format("<p>{} in all{}.</p>\n<ul>\n", contents.messages.size(), verbose ? "" : " (-v lists each)");
  const auto byKind = messagesByKind(contents.messages);
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (byKind[kind].empty()) continue;
    out += fmt::format("<li>{}: {}", htmlText(messageKindLabel(static_cast<MessageKind>(kind))), byKind[kind].size());
    if (verbose) {
      out += "\n<pre>";
      for (const RunLogMessage* message : byKind[kind]) out += htmlText(messageWithLine(*message, ""));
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
    out += fmt::format("<li><code>{}</code>: {} in {} {}, the first on line {}</li>\n", htmlText(unknown.name),
                       unknown.count, unknown.rows, unknown.rows == 1 ? "record" : "records", unknown.firstLine);
  }
  return out + "</ul>\n";
}

// The rows the charts draw: the breakdown's own, except that pairs are summed per account, so the
// charts stay one bar per account (a bar per pair would make thousands of bars per chart).
std::vector<BreakdownRow> chartRows(const Breakdown& breakdown) {
  std::vector<BreakdownRow> rows = breakdown.rows();
  if (breakdown.grouping() != Grouping::AccountRegion) return rows;
  std::vector<BreakdownRow> accounts;
  for (BreakdownRow& row : rows) {
    if (accounts.empty() || accounts.back().key[0] != row.key[0]) {
      accounts.push_back({.key = {row.key[0]}, .totals = {}});
    }
    // No sum can overflow: each stays below the grand total, which did not.
    for (const ResourceCategory& category : kResourceCategories) {
      accounts.back().totals.*category.total += row.totals.*category.total;
    }
  }
  return accounts;
}

std::string chartSection(const Breakdown& breakdown) {
  const std::vector<BreakdownRow> rows = chartRows(breakdown);
  const std::string_view per = breakdown.grouping() == Grouping::Region ? "by region" : "by account";
  std::string out = "<h2>Charts</h2>\n";
  for (const ResourceCategory& category : kResourceCategories) {
    std::vector<Bar> bars;
    bars.reserve(rows.size());
    for (const BreakdownRow& row : rows) bars.push_back({.label = row.key[0], .count = row.totals.*category.total});
    out += fmt::format("<section class=\"chart\">\n<h3>{}</h3>\n{}</section>\n", htmlText(category.label),
                       svgBarChart(bars, fmt::format("{} {}", category.label, per)));
  }
  return out;
}

}  // namespace

std::string htmlReport(const RunLogContents& contents, bool verbose) {
  const std::string title = fmt::format("Workloads {}", groupingTitle(contents.breakdown.grouping()));
  std::string page = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<title>aws-tallyvane report: {0}</title>\n<style>\n{1}</style>\n</head>\n<body>\n"
      "<h1>{0}</h1>\n<p>Run log: <code>{2}</code></p>\n",
      htmlText(title), kStyle, htmlText(contents.source));
  page += breakdownTable(breakdownGrid(contents.breakdown));
  page += messageSection(contents, verbose);
  page += unknownTypeSection(contents.unknownTypes);
  page += chartSection(contents.breakdown);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace tv::report
