/*
 * Builds reports from small run logs, renders them with htmlReport and parses the pages back as
 * XML, so that most expectations are about elements, attributes and decoded text. A log goes
 * through reportOf, then pageOf, which fixes the time, into a ParsedPage that the helpers query.
 * Class names, the element order inside a chart and the legend wording are therefore held fixed
 * here. Nodes point into the ParsedPage they came from, which must outlive them.
 */
#include "report/formats/html_format.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "report/formats/bar_chart.h"
#include "report_contents.h"

namespace tv::report {
namespace {

// Parses the page as XML: a page that parses is well-formed.
struct ParsedPage {
  explicit ParsedPage(const std::string& page) {
    const pugi::xml_parse_result result =
        document.load_buffer(page.data(), page.size(), pugi::parse_default | pugi::parse_doctype);
    EXPECT_TRUE(result) << result.description() << " at offset " << result.offset;
  }
  // `name` is the tail of an XPath, so a path or a predicate works as well as an element name:
  // "thead/tr" becomes "//thead/tr" and matches at any depth.
  std::vector<pugi::xml_node> all(const char* name) const {
    std::vector<pugi::xml_node> found;
    for (const pugi::xpath_node& node : document.select_nodes(fmt::format("//{}", name).c_str())) found.push_back(node.node());
    return found;
  }
  pugi::xml_document document;
};

// The fixed time is 24,659 seconds into its day, that is 06:50:59, so the "06:50" expected further
// down shows that seconds are dropped, not rounded.
std::string pageOf(const Report& report) { return htmlReport(report, GeneratedAt{.seconds = 1781679059}); }

// Gives the first piece of text directly inside the node, with character references decoded. A
// null node gives "", so a missing element fails a comparison and does not crash.
std::string text(pugi::xml_node node) { return node.text().as_string(); }

std::vector<std::string> cellsOf(pugi::xml_node row) {
  std::vector<std::string> cells;
  for (pugi::xml_node cell : row.children()) cells.push_back(text(cell));
  return cells;
}

TEST(HtmlFormatTest, PageIsWellFormedSelfContainedAndScriptFree) {
  for (bool verbose : {false, true}) {
    const std::string page = pageOf(reportOf(std::string(kSmallRunLog), viewBy(kByAccount), verbose));
    ParsedPage parsed(page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_TRUE(parsed.all("script").empty());
    // The search covers the whole page, styles and log text included, so "//" anywhere fails it.
    // Inline SVG in HTML needs no xmlns, whose value would be a URL.
    for (std::string_view reference : {"://", "//", "url(", "@import", "href", "src=", "xmlns", "<link", "<img"}) {
      EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
  }
}

TEST(HtmlFormatTest, TableHoldsARowPerGroupAndTheTotal) {
  ParsedPage parsed(pageOf(reportOf(std::string(kSmallRunLog), viewBy(kByPair))));
  const auto header = parsed.all("thead/tr");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(cellsOf(header[0]).size(), 11u);
  const auto rows = parsed.all("tbody/tr");
  ASSERT_EQ(rows.size(), 2u);
  // Two key cells, eight categories and the total make the 11 columns. "-" stands where the
  // category does not apply to the region, unlike a counted 0; the * of one incomplete cell
  // carries over to the total, 7 + 1,000,000 = 1,000,007*.
  EXPECT_EQ(cellsOf(rows[0]), (std::vector<std::string>{"111111111111", "eu-west-1", "-", "0", "0", "0*", "0", "7", "0",
                                                        "1,000,000", "1,000,007*"}));
  const auto total = parsed.all("tfoot/tr");
  ASSERT_EQ(total.size(), 1u);
  EXPECT_EQ(cellsOf(total[0]),
            (std::vector<std::string>{"Total", "", "3", "0", "0", "0*", "0", "7", "12", "1,000,000", "1,000,022*"}));
}

// A chart without an svg gives an empty list, since pugixml lets a null node be queried; the check
// of all-zero categories relies on that.
std::vector<std::string> barTitles(pugi::xml_node chart) {
  std::vector<std::string> titles;
  for (pugi::xml_node rect : chart.child("svg").children("rect")) titles.push_back(text(rect.child("title")));
  return titles;
}

// Reads the number back from a bar title: "222222222222: 999,999" gives 999999, with separators
// and marks skipped. The last ": " counts, as a name may hold one too; a title without a digit
// after it makes stoll throw.
std::int64_t countOf(const std::string& title) {
  std::string digits;
  for (char c : title.substr(title.rfind(": ") + 2)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return std::stoll(digits);
}

// The table is in key order, so the descending bars are the chart's own sorting; equal counts,
// here the zeros of 333333333333 and 444444444444, stay in key order. An account with no bucket
// line still gets a bar of 0.
TEST(HtmlFormatTest, EachCategoryChartsItsBiggestRowsFirstInProportionAndNoChartOfZeros) {
  ParsedPage parsed(pageOf(reportOf(
      "111111111111,r,AWS::EC2::Instance,12\n222222222222,r,AWS::EC2::Instance,3\n333333333333,r,AWS::EC2::Instance,0\n444444444444,r,AWS::EC2::Instance,7\n"
      "111111111111,r,AWS::S3::Bucket,1\n222222222222,r,AWS::S3::Bucket,999999\n",
      viewBy(kByAccount, RowOrder::Key))));
  const auto charts = parsed.all("section[@class='chart']");
  ASSERT_EQ(charts.size(), 8u);
  const std::map<std::string, std::vector<std::string>> expected{
      {"Storage Buckets", {"222222222222: 999,999", "111111111111: 1", "333333333333: 0", "444444444444: 0"}},
      {"Virtual Machines", {"111111111111: 12", "444444444444: 7", "222222222222: 3", "333333333333: 0"}}};
  for (const pugi::xml_node chart : charts) {
    const std::string category = text(chart.child("h3"));
    const std::vector<std::string> titles = barTitles(chart);
    if (!expected.contains(category)) {
      EXPECT_TRUE(titles.empty()) << category;
      EXPECT_EQ(text(chart.child("p")), "None counted.") << category;
      continue;
    }
    EXPECT_EQ(titles, expected.at(category)) << category;
    std::vector<double> widths;
    for (pugi::xml_node rect : chart.child("svg").children("rect")) widths.push_back(rect.attribute("width").as_double());
    for (std::size_t i = 0; i < titles.size(); ++i) {
      // The first bar is the largest and spans the chart, so 7 beside 12 must be 7/12 of kBarSpan.
      // The narrow tolerance also rules out a minimum width: 1 beside 999,999 stays a sliver.
      const double proportional = kBarSpan * static_cast<double>(countOf(titles[i])) / static_cast<double>(countOf(titles[0]));
      EXPECT_NEAR(widths[i], proportional, 1e-9) << category << " bar " << i;
    }
  }
}

// The bars of one chart with their rectangles, labels and count texts.
struct DrawnBar {
  std::string label;
  std::string classes;
  double width = 0;
  std::string count;
};

// Relies on the drawing order label, rect, count: the label is the nearest text element before the
// rect and the count the nearest one after it. Moving either in the chart would pair bars with the
// wrong texts.
std::vector<DrawnBar> drawnBars(pugi::xml_node chart) {
  std::vector<DrawnBar> bars;
  for (pugi::xml_node rect : chart.child("svg").children("rect")) {
    bars.push_back({.label = text(rect.previous_sibling("text")), .classes = rect.attribute("class").as_string(),
                    .width = rect.attribute("width").as_double(), .count = text(rect.next_sibling("text"))});
  }
  return bars;
}

// An unknown category gives a null node, which reads as a chart without bars, so check the number
// of bars before indexing them.
pugi::xml_node chartOf(const ParsedPage& parsed, std::string_view category) {
  for (const pugi::xml_node chart : parsed.all("section[@class='chart']")) {
    if (text(chart.child("h3")) == category) return chart;
  }
  return {};
}

TEST(HtmlFormatTest, TheRestStandsApartAndSetsNoScaleCutWhenLonger) {
  struct Case {
    int accounts;
    std::string restTitle;
    double restWidth;
    // Whether the rest's bar is cut, in which case the svg holds a polygon and the legend explains
    // the gap.
    bool cut;
  };
  // 1..20: the rest (1 to 5) is 15, drawn to the scale of the largest bar (20). 30 accounts of 10:
  // the rest is 150, fifteen times the largest bar, which still spans the chart.
  for (const Case& c : {Case{20, "other (5 accounts): 15", kBarSpan * 15 / 20, false},
                        Case{30, "other (15 accounts): 150", kBarSpan, true}}) {
    std::string runLog;
    // Account numbers are padded to 12 digits, so 7 becomes 000000000007. With 20 accounts the
    // bars of their own are 6 to 20; with 30 equal counts, any 15 leave the same rest.
    for (int i = 1; i <= c.accounts; ++i) runLog += fmt::format("{:012},r,AWS::EC2::Instance,{}\n", i, c.accounts == 20 ? i : 10);
    ParsedPage parsed(pageOf(reportOf(runLog, viewBy(kByAccount, RowOrder::Key))));
    const pugi::xml_node chart = chartOf(parsed, "Virtual Machines");
    const std::vector<std::string> titles = barTitles(chart);
    ASSERT_EQ(titles.size(), kChartBars + 1);
    EXPECT_EQ(titles.back(), c.restTitle);
    const std::vector<DrawnBar> bars = drawnBars(chart);
    EXPECT_NEAR(bars.front().width, kBarSpan, 1e-9);
    EXPECT_NEAR(bars.back().width, c.restWidth, 1e-9);
    EXPECT_EQ(bars.back().classes, "bar rest");
    EXPECT_EQ(chart.child("svg").child("polygon").empty(), !c.cut);
    EXPECT_EQ(chart.child("svg").child("line").attribute("class").as_string(), std::string("apart"));
    const std::string legend = text(parsed.all("p[@class='legend']").back());
    EXPECT_NE(legend.find("sums the rest and does not set the scale"), std::string::npos) << legend;
    EXPECT_EQ(legend.find("cut by a gap") != std::string::npos, c.cut) << legend;
  }
}

// Account 111111111111 has both a count and a failed count, so its bar is marked. 333333333333
// could not be described and still keeps a row of 0*, which also makes the all-zero Databases
// chart incomplete.
TEST(HtmlFormatTest, BarsCarryTheTablesMarksNamesAndSeparators) {
  const std::string longName(70, 'n');
  TableView view = viewBy(kByAccount);
  view.names = {{"111111111111", "Payments <prod>"}, {"222222222222", longName}};
  const Report report = reportOf(
      "\"Failed to count AWS::EC2::Instance in account 111111111111, region r: api error AccessDenied\"\n"
      "111111111111,r,AWS::EC2::Instance,1234\n222222222222,r,AWS::EC2::Instance,5\n"
      "Failed to describe account 333333333333: api error Throttling\n",
      view);
  ParsedPage parsed(pageOf(report));
  const std::vector<DrawnBar> bars = drawnBars(chartOf(parsed, "Virtual Machines"));
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].label, "Payments <prod> (111111111111)");
  EXPECT_EQ(bars[0].classes, "bar incomplete");
  EXPECT_EQ(bars[0].count, "1,234*");
  // The 16 characters taken off are the ellipsis and the 15 of " (222222222222)": the name is cut
  // and the account number stays whole.
  EXPECT_EQ(bars[1].label, std::string(kMaxLabelCharacters - 16, 'n') + "\u2026 (222222222222)");
  EXPECT_EQ(bars[1].classes, "bar");
  EXPECT_EQ(bars[1].count, "5");
  EXPECT_EQ(barTitles(chartOf(parsed, "Virtual Machines"))[1], longName + " (222222222222): 5") << "whole in the tooltip";
  EXPECT_EQ(bars[2].label, "333333333333 (not scanned)");
  EXPECT_EQ(bars[2].count, "0*");
  // A chart of nothing but zeros, some of them incomplete, is one line that says so.
  EXPECT_EQ(text(chartOf(parsed, "Databases").child("p")), "None counted, and some of its counts are incomplete (0*).");
  const auto legends = parsed.all("p[@class='legend']");
  EXPECT_NE(text(legends.back()).find("A dashed, outlined bar with * after its count: incomplete"), std::string::npos);
}

TEST(HtmlFormatTest, NamesAreCutOnScreenAndWholeInTheirTooltip) {
  TableView view = viewBy(kByAccount);
  view.names = {{"111111111111", "A name & more"}};
  ParsedPage parsed(pageOf(reportOf("111111111111,r,AWS::EC2::Instance,1\n", view)));
  const pugi::xml_node name = parsed.all("tbody/tr")[0].child("td").next_sibling("td");
  EXPECT_EQ(std::string(name.attribute("class").as_string()), "key name");
  EXPECT_EQ(std::string(name.attribute("title").as_string()), "A name & more");
  EXPECT_EQ(text(name), "A name & more");
}

TEST(HtmlFormatTest, RegionsWhereACategoryDoesNotApplyAreLeftOutOfItsChart) {
  ParsedPage parsed(pageOf(reportOf(
      "111111111111,us-east-1,AWS::S3::Bucket,4\n111111111111,eu-west-1,AWS::EC2::Instance,2\n"
      "111111111111,us-east-1,AWS::EC2::Instance,1\n",
      viewBy(kByRegion))));
  // eu-west-1 has a row but no bar, not even one of 0, as buckets do not apply to it here; the
  // legend has to say so.
  EXPECT_EQ(barTitles(chartOf(parsed, "Storage Buckets")), (std::vector<std::string>{"us-east-1: 4"}));
  EXPECT_EQ(barTitles(chartOf(parsed, "Virtual Machines")), (std::vector<std::string>{"eu-west-1: 2", "us-east-1: 1"}));
  EXPECT_NE(text(parsed.all("p[@class='legend']").back()).find("left out"), std::string::npos);
}

TEST(HtmlFormatTest, PageOpensWithTheFileNameTheTimeTheSummaryAndTheCoverage) {
  Report report = reportOf(std::string(kSmallRunLog), viewBy(kByAccount));
  report.sources = {"/home/ana/scans/org-a.csv", "part2/b.csv"};
  const std::string page = pageOf(report);
  ParsedPage parsed(page);
  const auto meta = parsed.all("p[@class='meta']");
  ASSERT_EQ(meta.size(), 2u);
  EXPECT_EQ(text(meta[0].child("code")), "org-a.csv, b.csv");
  EXPECT_EQ(text(meta[1]), "Generated 2026-06-17 06:50 UTC");
  EXPECT_EQ(page.find("/home/ana"), std::string::npos);

  EXPECT_EQ(text(parsed.all("h1")[0]), "Workloads by account");
  std::vector<std::string> headings;
  for (const pugi::xml_node heading : parsed.all("h2")) headings.push_back(text(heading));
  EXPECT_EQ(headings, (std::vector<std::string>{"Summary", "Coverage", "Breakdown", "Run log messages", "Charts"}));
  std::vector<std::string> summary;
  // The rows sit directly under the table: an XML parser, unlike an HTML one, adds no tbody. Nine
  // rows are the eight categories and the total.
  for (const pugi::xml_node row : parsed.all("table[@class='summary']/tr")) summary.push_back(fmt::format("{}", fmt::join(cellsOf(row), " ")));
  ASSERT_EQ(summary.size(), 9u);
  EXPECT_EQ(summary[0], "Storage Buckets 3");
  EXPECT_EQ(summary.back(), "Total 1,000,022*");
  EXPECT_EQ(parsed.all("div[@class='breakdown']/table/thead").size(), 1u);
}

TEST(HtmlFormatTest, ChartsOfPairsHaveABarPerAccount) {
  ParsedPage parsed(pageOf(
      reportOf("111111111111,r1,AWS::EC2::Instance,2\n111111111111,r2,AWS::EC2::Instance,3\n222222222222,r1,AWS::EC2::Instance,4\n", viewBy(kByPair))));
  EXPECT_EQ(parsed.all("tbody/tr").size(), 3u);
  for (const pugi::xml_node chart : parsed.all("section[@class='chart']")) {
    if (text(chart.child("h3")) != "Virtual Machines") continue;
    // The chart adds up an account's regions before it sorts: 2 + 3 = 5 puts 111111111111 ahead of
    // 222222222222 with 4, although neither of its pairs exceeds 4.
    EXPECT_EQ(barTitles(chart), (std::vector<std::string>{"111111111111: 5", "222222222222: 4"}));
  }
}

TEST(HtmlFormatTest, ATitleHeadsThePageAsText) {
  const std::string page = htmlReport(reportOf(std::string(kSmallRunLog)), GeneratedAt{}, "Acme <b>&</b> Co\x1b");
  ParsedPage parsed(page);
  // The control character must arrive as four visible characters, since XML does not allow the raw
  // one.
  EXPECT_EQ(text(parsed.all("h1")[0]), "Acme <b>&</b> Co\\x1b");
  EXPECT_EQ(text(parsed.all("title")[0]), "Acme <b>&</b> Co\\x1b: Workloads by account");
  EXPECT_EQ(text(parsed.all("p[@class='subtitle']")[0]), "Workloads by account");
  EXPECT_TRUE(parsed.all("b").empty());
}

TEST(HtmlFormatTest, RunLogTextCannotAddMarkup) {
  // Doubled quotes inside a quoted field stand for one, so the region ends in r&'" once read. Key
  // order puts 222222222222 second, hence row 1 below, and the verbose flag keeps the message
  // texts for the pre element.
  const std::string page = pageOf(
      reportOf("222222222222,\"<script>alert(1)</script>r&'\"\"\",AWS::S3::Bucket,1\n\"</pre><img src=x>\x1b\"\n"
               "111111111111,r,\"<b>AWS::Foo</b>\",2\n",
               viewBy(kByPair, RowOrder::Key), true));
  ParsedPage parsed(page);
  EXPECT_TRUE(parsed.all("script").empty());
  EXPECT_TRUE(parsed.all("img").empty());
  EXPECT_TRUE(parsed.all("b").empty());
  EXPECT_EQ(cellsOf(parsed.all("tbody/tr")[1])[1], "<script>alert(1)</script>r&'\"");
  EXPECT_EQ(text(parsed.all("pre")[0]), "line 2: </pre><img src=x>\\x1b\n");
}

}  // namespace
}  // namespace tv::report
