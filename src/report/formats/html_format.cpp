/*
 * Builds the whole report as one HTML page with its style and charts inline. htmlReport sets the
 * sections in order: summary, coverage, breakdown, messages, unknown types and charts. The tables
 * come from report.table through the shared grid and cell texts, while the charts draw from
 * report.chartTable. Text from the report passes through htmlText on its way into the markup, and
 * a helper that returns markup must not be escaped again by its caller. The chart helpers share a
 * ChartMarks that gathers what was drawn, from which the legend is written.
 */
#include "report/formats/html_format.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/formats/bar_chart.h"
#include "report/formats/breakdown_grid.h"
#include "report/formats/coverage_text.h"
#include "report/formats/file_names.h"
#include "report/formats/html_text.h"
#include "report/formats/message_summary.h"
#include "report/formats/visible_text.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

// The page fits a 1,280 px window with every column of the breakdown in view: headers wrap, names
// are cut with an ellipsis (whole in their tooltip), a key that does not fit wraps at its blanks.
// The breakdown scrolls within its own box, down (its header row and key column kept in view) and,
// in a narrower window, sideways. Printed, the box opens out, names are whole, and the header row
// repeats on every page.
constexpr std::string_view kStyle = R"(body{font-family:system-ui,sans-serif;margin:2rem;color:#1a1a1a;background:#fff;max-width:1600px}
h1{font-size:1.4rem;margin-bottom:.3rem}
h2{font-size:1.15rem;margin-top:2rem}
h3{font-size:1rem;margin:1.2rem 0 .3rem}
p.meta{margin:.1rem 0;color:#555}
p.subtitle{margin:.1rem 0 .4rem;font-size:1.1rem}
table{border-collapse:separate;border-spacing:0;font-variant-numeric:tabular-nums}
th,td{border-right:1px solid #c8c8c8;border-bottom:1px solid #c8c8c8;padding:.25rem .6rem;text-align:right;white-space:nowrap;background:#fff}
tr>:first-child{border-left:1px solid #c8c8c8}
thead th{background:#eef2f7;white-space:normal;vertical-align:bottom;border-top:1px solid #c8c8c8}
th.key,td.key{text-align:left}
td.key{white-space:normal}
td.name{white-space:nowrap;max-width:15em;overflow:hidden;text-overflow:ellipsis}
tfoot th,tfoot td{font-weight:bold;border-top:2px solid #555}
table.summary th{text-align:left;font-weight:normal}
table.summary tr:first-child>*{border-top:1px solid #c8c8c8}
table.summary tr.total>*{font-weight:bold}
div.breakdown{overflow:auto;max-height:80vh;max-width:100%;border:1px solid #c8c8c8;margin-top:1rem}
div.breakdown table{margin:0;font-size:.875rem}
div.breakdown th,div.breakdown td{padding:.2rem .4rem}
div.breakdown thead th{position:sticky;top:0;z-index:2;min-width:4.5em}
div.breakdown thead th.key{min-width:0}
div.breakdown tbody td:first-child,div.breakdown tfoot td:first-child{position:sticky;left:0;z-index:1}
div.breakdown thead th:first-child{left:0;z-index:3}
div.breakdown tr>:first-child{border-left:0}
pre{white-space:pre-wrap;margin:.2rem 0;font-size:.85rem}
svg.bars{display:block;max-width:100%;height:auto}
svg.bars text{font:12px monospace;fill:#1a1a1a}
svg.bars rect.bar{fill:#3b6ea8}
svg.bars rect.rest{fill:#8a8f96}
svg.bars rect.incomplete{fill:#dce6f2;stroke:#3b6ea8;stroke-width:1.5;stroke-dasharray:4 2}
svg.bars polygon.cut{fill:#fff}
svg.bars line.apart{stroke:#c8c8c8;stroke-dasharray:2 2}
section.chart{break-inside:avoid;page-break-inside:avoid}
@media print{body{margin:0;font-size:10pt;max-width:none}table{font-size:8pt}th,td{padding:.1rem .3rem}
thead{display:table-header-group}tfoot{display:table-row-group}tr{break-inside:avoid;page-break-inside:avoid}
div.breakdown{overflow:visible;max-height:none;border:0}
div.breakdown table{font-size:7pt}
div.breakdown th,div.breakdown td{padding:.1rem .2rem}
div.breakdown thead th{min-width:0}
td.name{white-space:normal;max-width:none;min-width:20em;overflow:visible}
div.breakdown thead th,div.breakdown tbody td:first-child,div.breakdown tfoot td:first-child{position:static}
h1,h2,h3{break-after:avoid;page-break-after:avoid}}
)";

// Expects at least one dimension to be set, as otherwise the title is a bare "by".
std::string groupingTitle(const Dimensions& dimensions) {
  std::vector<std::string_view> words;
  if (dimensions.account) words.push_back("account");
  if (dimensions.region) words.push_back("region");
  if (dimensions.type) words.push_back("resource type");
  std::string title = "by";
  // The first word follows a blank, the last one " and ", those between a comma: three dimensions
  // give "by account, region and resource type", two give "by account and resource type". The test
  // for the first word comes first, so a single word gets no "and".
  for (std::size_t i = 0; i < words.size(); ++i) title += fmt::format("{}{}", i == 0 ? " " : i + 1 == words.size() ? " and " : ", ", words[i]);
  return title;
}

// The column of a table row that holds the names, if any (SIZE_MAX when none).
std::size_t nameColumn(const ReportTable& table) { return table.names ? 1 : SIZE_MAX; }

// Serves the header, the body and the total row. The tag tells them apart: a header cell over the
// names is an ordinary key cell, so it can wrap where the names below are cut.
std::string tableRow(const std::vector<std::string>& cells, std::size_t keyColumns, std::size_t names, std::string_view tag) {
  std::string out = "<tr>";
  for (std::size_t column = 0; column < cells.size(); ++column) {
    // Escaped once and then used both as the cell's content and inside the quoted title attribute.
    const std::string text = htmlText(cells[column]);
    if (column == names && tag == "td") {
      // Shown cut to the column's width, whole in the tooltip and in print.
      out += fmt::format("<td class=\"key name\" title=\"{0}\">{0}</td>", text);
    } else {
      out += fmt::format("<{0}{1}>{2}</{0}>", tag, column < keyColumns ? " class=\"key\"" : "", text);
    }
  }
  return out + "</tr>\n";
}

// Asks for grouped numbers and marks, so cells read as in the text formats and the text legend in
// the coverage section fits them.
std::string htmlBreakdownTable(const ReportTable& table) {
  const BreakdownGrid grid = breakdownGrid(table, NumberText::Grouped, true);
  const std::size_t names = nameColumn(table);
  std::string out = "<h2>Breakdown</h2>\n<div class=\"breakdown\">\n<table>\n<thead>\n" +
                    tableRow(grid.header, grid.keyColumns, names, "th") + "</thead>\n<tbody>\n";
  for (const auto& row : grid.rows) out += tableRow(row, grid.keyColumns, names, "td");
  // The total row is made of td cells like the body; the style's rules for the fixed first column
  // and for names rely on that.
  out += "</tbody>\n<tfoot>\n" + tableRow(grid.totalRow, grid.keyColumns, names, "td") + "</tfoot>\n</table>\n</div>\n";
  return out;
}

// The totals per category, as the scan's totals table gives them, and how many rows they come from.
std::string summarySection(const Report& report) {
  const ReportTable& table = report.table;
  std::string out = "<h2>Summary</h2>\n<table class=\"summary\">\n";
  // The total row has one cell for each value header, in the same order. Its cells go through
  // cellText with marks on, so an incomplete total has its asterisk here too.
  for (std::size_t i = 0; i < table.valueHeaders.size(); ++i) {
    out += fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", htmlText(valueHeaderText(table, table.valueHeaders[i])),
                       htmlText(cellText(table.total.cells[i], NumberText::Grouped, true, table.measure)));
  }
  // Where the table shows no total per row, the summary has none either.
  if (table.showsRowTotal()) {
    out += fmt::format("<tr class=\"total\"><th>{}</th><td>{}</td></tr>\n", htmlText(valueHeaderText(table, "Total")),
                       htmlText(cellText(table.total.total, NumberText::Grouped, true, table.measure)));
  }
  return out + "</table>\n";
}

std::string coverageSection(const Report& report) {
  // coverageLines gives at least one line, complete or not, so the first can be read without a
  // check.
  const std::vector<std::string> lines = coverageLines(report);
  std::string out = "<h2>Coverage</h2>\n<p>" + htmlText(lines[0]) + "</p>\n";
  // A complete scan may have nothing but its heading; an empty list is then left out.
  if (lines.size() > 1) {
    out += "<ul>\n";
    for (std::size_t i = 1; i < lines.size(); ++i) out += "<li>" + htmlText(lines[i]) + "</li>\n";
    out += "</ul>\n";
  }
  // The style is Text because the page's table uses the marks of the text formats, not columns of
  // its own for coverage.
  for (const std::string& legend : legendLines(report.table, MarkStyle::Text)) out += "<p class=\"legend\">" + htmlText(legend) + "</p>\n";
  return out;
}

std::string messageSection(const Report& report) {
  const MessageData& messages = report.messages;
  std::string out = "<h2>Run log messages</h2>\n";
  if (messages.all == 0) return out + "<p>None.</p>\n";
  // The numbers are kept even when the texts are not; the hint at -v then tells the reader how to
  // have the messages listed.
  out += fmt::format("<p>{} in all{}.</p>\n<ul>\n", messages.all, messages.textsKept ? "" : " (-v lists each)");
  const auto byKind = messagesByKind(messages.texts);
  // Walks the kinds in the order of their enum values, so the list has the same order in each
  // report. The figure comes from the counter and the lines from the kept texts, which is why a
  // kind can have a number and no text block.
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (messages.byKind[kind] == 0) continue;
    out += fmt::format("<li>{}: {}", htmlText(messageKindLabel(static_cast<MessageKind>(kind))), messages.byKind[kind]);
    if (!byKind[kind].empty()) {
      out += "\n<pre>";
      // The block is preformatted, so the line breaks in the messages show, but the text still has
      // to be escaped.
      for (const RunLogMessage* message : byKind[kind]) out += htmlText(messageWithLine(*message, report.sources, ""));
      out += "</pre>\n";
    }
    out += "</li>\n";
  }
  return out + "</ul>\n";
}

std::string unknownTypeSection(const std::vector<UnknownResourceType>& unknownTypes) {
  // Gives an empty string, heading included, so the caller can append the result without asking.
  if (unknownTypes.empty()) return {};
  std::string out = "<h2>Resource types added to no category</h2>\n<ul>\n";
  for (const UnknownResourceType& unknown : unknownTypes) {
    out += fmt::format("<li><code>{}</code>: {} in {} {}, the first on {}</li>\n", htmlText(unknown.name),
                       unknown.count, unknown.rows, unknown.rows == 1 ? "record" : "records", htmlText(unknown.firstPlace));
  }
  return out + "</ul>\n";
}

// A bar's label: the name where one is known with the id beside it, else the key; a row of an
// account that was not scanned says so.
Bar barOf(const ReportRow& row, std::size_t column) {
  // Starts from the key alone. An account named prod that was not scanned ends with the label
  // "prod" and the suffix " (222222222222) (not scanned)"; without a name the mark follows the id
  // directly.
  Bar bar{.label = row.key[0], .suffix = {}, .count = row.cells[column].count, .incomplete = row.cells[column].incomplete};
  if (!row.name.empty()) {
    bar.label = row.name;
    bar.suffix = fmt::format(" ({})", row.key[0]);
  }
  if (row.coverage == Coverage::None) bar.suffix += kNotScannedMark;
  return bar;
}

// What the charts draw, so that their legend explains exactly that.
struct ChartMarks {
  bool rest = false;
  bool cut = false;
  bool incomplete = false;
  bool leftOut = false;  // rows where the category does not apply
};

// A category's bars: the rows with the biggest counts in it (ties in the table's order), then the
// rest summed apart, so that a chart fits a screen and its bars still add up to the total. Rows
// where the category does not apply are left out.
BarChart chartOf(const ReportTable& chartTable, std::size_t column, ChartMarks& marks) {
  // Holds pointers into the chart table so that sorting moves no rows; the table has to outlive
  // this call, which it does as the caller's argument.
  std::vector<const ReportRow*> rows;
  rows.reserve(chartTable.rows.size());
  for (const ReportRow& row : chartTable.rows) {
    // Noted while choosing rows, before it is known whether the chart will be drawn, so this
    // legend line can come from a category that ends up as a line of text.
    if (row.cells[column].applicable) rows.push_back(&row);
    else marks.leftOut = true;
  }
  std::ranges::stable_sort(rows, [column](const ReportRow* a, const ReportRow* b) {
    return a->cells[column].count > b->cells[column].count;
  });
  BarChart chart;
  chart.sizes = chartTable.measure == Measure::Capacity;
  // Stops at whichever comes first, the end of the rows or kChartBars.
  for (std::size_t i = 0; i < rows.size() && i < kChartBars; ++i) chart.bars.push_back(barOf(*rows[i], column));
  // With three rows more than kChartBars, the label is made for 3 and the loop adds up those same
  // three. At exactly kChartBars rows there is no rest bar.
  if (rows.size() > kChartBars) {
    Bar rest{.label = otherRowLabel(chartTable.dimensions, rows.size() - kChartBars), .suffix = {}, .count = 0,
             .incomplete = false};
    for (std::size_t i = kChartBars; i < rows.size(); ++i) {
      rest.count += rows[i]->cells[column].count;
      // One incomplete row makes the sum incomplete, as it is then a lower bound too.
      rest.incomplete = rest.incomplete || rows[i]->cells[column].incomplete;
    }
    chart.rest = std::move(rest);
  }
  return chart;
}

// True also for a chart without bars, since all_of holds for an empty list; a category that
// applies to no row thus gets the line of text and no drawing.
bool nothingButZeros(const BarChart& chart) {
  return std::ranges::all_of(chart.bars, [](const Bar& bar) { return bar.count == 0; }) &&
         (!chart.rest || chart.rest->count == 0);
}

// The rest has to be asked as well, as the incomplete row may lie beyond the bars shown.
bool anyIncomplete(const BarChart& chart) {
  return std::ranges::any_of(chart.bars, &Bar::incomplete) || (chart.rest && chart.rest->incomplete);
}

// The opening sentence is always given; the others depend on the marks, so the page does not
// explain a sign that no chart shows.
std::string chartLegend(const ReportTable& chartTable, const ChartMarks& marks) {
  const bool regions = chartTable.dimensions.region;
  // The charts are by region whenever the chart table has that dimension, and by account
  // otherwise; chartSection decides the same way for the chart titles.
  std::string out = fmt::format("<p class=\"legend\">Each chart shows the {} {} with the most in its category, biggest "
                                "first, each bar in proportion to the largest.",
                                kChartBars, regions ? "regions" : "accounts");
  if (marks.rest) out += " The last bar, below a line, sums the rest and does not set the scale.";
  if (marks.cut) out += " A bar cut by a gap is longer than drawn.";
  out += "</p>\n";
  if (marks.incomplete) {
    out += fmt::format("<p class=\"legend\">A dashed, outlined bar with {} after its count: incomplete, as in the "
                       "table; the true figure is at least the one shown.</p>\n",
                       kIncompleteMark);
  }
  if (marks.leftOut) {
    out += "<p class=\"legend\">A region where a category does not apply (S3 buckets outside us-east-1) is left out "
           "of its chart.</p>\n";
  }
  return out;
}

std::string chartSection(const ReportTable& chartTable) {
  const std::string_view per = chartTable.dimensions.region ? "by region" : "by account";
  // One set of marks for all categories. Flags are only ever switched on, so a single chart with a
  // cut bar is enough for its sentence.
  ChartMarks marks;
  std::string charts;
  // The charts are gathered in a string of their own first: the legend stands above them on the
  // page but can be written only once every category has been looked at.
  for (std::size_t column = 0; column < chartTable.valueHeaders.size(); ++column) {
    const std::string label = valueHeaderText(chartTable, chartTable.valueHeaders[column]);
    const BarChart chart = chartOf(chartTable, column, marks);
    charts += fmt::format("<section class=\"chart\">\n<h3>{}</h3>\n", htmlText(label));
    // Counts that failed can be zero too, so the line adds "0*" when any of them is incomplete,
    // lest "None counted" be read as certain.
    if (nothingButZeros(chart)) {
      // Nothing to draw: one line says so, and whether some of those zeros are incomplete.
      charts += fmt::format("<p class=\"empty\">None {}{}.</p>\n", chart.sizes ? "measured" : "counted",
                            anyIncomplete(chart) ? fmt::format(", and some of its counts are incomplete (0{})", kIncompleteMark) : "");
    } else {
      // Set only for charts that are drawn. An incomplete category of zeros explains itself in its
      // line and needs no sentence about dashed bars.
      marks.rest = marks.rest || chart.rest.has_value();
      marks.cut = marks.cut || restIsCut(chart);
      marks.incomplete = marks.incomplete || anyIncomplete(chart);
      // The second argument names the chart, for example "Virtual Machines by region".
      charts += svgBarChart(chart, fmt::format("{} {}", label, per));
    }
    charts += "</section>\n";
  }
  return "<h2>Charts</h2>\n" + chartLegend(chartTable, marks) + charts;
}

}  // namespace

// The title is optional. When given it becomes the main heading and the grouping moves to the
// subtitle; when empty the grouping is the heading and the page's title element starts with a
// fixed name.
std::string htmlReport(const Report& report, GeneratedAt generated, std::string_view title) {
  const std::string grouping = fmt::format("Workloads {}", groupingTitle(report.table.dimensions));
  // Control characters are made visible here and the HTML escaping follows at each use, so both
  // steps apply to a title from outside.
  const std::string named = visibleLine(title);
  // The style goes in as an argument, not as part of the format string, because fmt would take its
  // braces for fields.
  std::string page = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<title>{0}: {1}</title>\n<style>\n{2}</style>\n</head>\n<body>\n",
      htmlText(title.empty() ? "aws-tallyvane report" : named), htmlText(grouping), kStyle);
  if (title.empty()) {
    page += fmt::format("<h1>{}</h1>\n", htmlText(grouping));
  } else {
    page += fmt::format("<h1>{}</h1>\n<p class=\"subtitle\">{}</p>\n", htmlText(named), htmlText(grouping));
  }
  // Only file names are shown, so a page that is passed on does not tell the directories the logs
  // were read from.
  page += fmt::format("<p class=\"meta\">Run log: <code>{}</code></p>\n<p class=\"meta\">Generated {}</p>\n",
                      htmlText(fileNamesWithoutDirectory(report.sources)), htmlText(generated.text()));
  page += summarySection(report);
  page += coverageSection(report);
  page += htmlBreakdownTable(report.table);
  page += messageSection(report);
  page += unknownTypeSection(report.unknownTypes);
  // Takes the separate chart table: the charts group by region or by account even when the
  // breakdown is grouped in another way.
  page += chartSection(report.chartTable);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace tv::report
