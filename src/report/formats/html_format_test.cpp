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
  std::vector<pugi::xml_node> all(const char* name) const {
    std::vector<pugi::xml_node> found;
    for (const pugi::xpath_node& node : document.select_nodes(fmt::format("//{}", name).c_str())) found.push_back(node.node());
    return found;
  }
  pugi::xml_document document;
};

std::string pageOf(const Report& report) { return htmlReport(report, GeneratedAt{.seconds = 1781679059}); }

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
  EXPECT_EQ(cellsOf(rows[0]), (std::vector<std::string>{"111111111111", "eu-west-1", "0", "0", "0", "0*", "0", "7", "0",
                                                        "1,000,000", "1,000,007*"}));
  const auto total = parsed.all("tfoot/tr");
  ASSERT_EQ(total.size(), 1u);
  EXPECT_EQ(cellsOf(total[0]),
            (std::vector<std::string>{"Total", "", "3", "0", "0", "0*", "0", "7", "12", "1,000,000", "1,000,022*"}));
}

std::vector<std::string> barTitles(pugi::xml_node chart) {
  std::vector<std::string> titles;
  for (pugi::xml_node rect : chart.child("svg").children("rect")) titles.push_back(text(rect.child("title")));
  return titles;
}

TEST(HtmlFormatTest, EachCategoryChartsItsBiggestRowsFirstInProportion) {
  ParsedPage parsed(pageOf(reportOf(
      "111111111111,r,AWS::EC2::Instance,12\n222222222222,r,AWS::EC2::Instance,3\n333333333333,r,AWS::EC2::Instance,0\n444444444444,r,AWS::EC2::Instance,7\n"
      "111111111111,r,AWS::S3::Bucket,1\n222222222222,r,AWS::S3::Bucket,999999\n",
      viewBy(kByAccount, RowOrder::Key))));
  const auto charts = parsed.all("section[@class='chart']");
  ASSERT_EQ(charts.size(), 8u);
  const std::map<std::string, std::vector<std::string>> expected{
      {"Storage Buckets", {"222222222222: 999999", "111111111111: 1", "333333333333: 0", "444444444444: 0"}},
      {"Virtual Machines", {"111111111111: 12", "444444444444: 7", "222222222222: 3", "333333333333: 0"}},
      {"Databases", {"111111111111: 0", "222222222222: 0", "333333333333: 0", "444444444444: 0"}}};
  for (const pugi::xml_node chart : charts) {
    const std::string category = text(chart.child("h3"));
    const std::vector<std::string> titles = barTitles(chart);
    ASSERT_EQ(titles.size(), 4u) << category;
    if (expected.contains(category)) {
      EXPECT_EQ(titles, expected.at(category)) << category;
    }
    std::vector<double> widths;
    for (pugi::xml_node rect : chart.child("svg").children("rect")) widths.push_back(rect.attribute("width").as_double());
    const std::int64_t largest = std::stoll(titles[0].substr(titles[0].find(": ") + 2));
    for (std::size_t i = 0; i < titles.size(); ++i) {
      const std::int64_t count = std::stoll(titles[i].substr(titles[i].find(": ") + 2));
      const double proportional = largest == 0 ? 0.0 : kBarSpan * static_cast<double>(count) / static_cast<double>(largest);
      EXPECT_NEAR(widths[i], proportional, 1e-9) << category << " bar " << i;
    }
  }
}

TEST(HtmlFormatTest, ChartsShowTheBiggestRowsAndSumTheRestInOneBar) {
  std::string runLog;
  for (int i = 1; i <= 20; ++i) runLog += fmt::format("{:012},r,AWS::EC2::Instance,{}\n", i, i);
  ParsedPage parsed(pageOf(reportOf(runLog, viewBy(kByAccount, RowOrder::Key))));
  for (const pugi::xml_node chart : parsed.all("section[@class='chart']")) {
    const std::vector<std::string> titles = barTitles(chart);
    ASSERT_EQ(titles.size(), kChartBars + 1);
    if (text(chart.child("h3")) != "Virtual Machines") {
      EXPECT_EQ(titles.back(), "other (5 accounts): 0");
      continue;
    }
    EXPECT_EQ(titles.front(), "000000000020: 20");
    EXPECT_EQ(titles[kChartBars - 1], "000000000006: 6");
    EXPECT_EQ(titles.back(), "other (5 accounts): 15");
  }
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

  std::vector<std::string> headings;
  for (const pugi::xml_node heading : parsed.all("h2")) headings.push_back(text(heading));
  EXPECT_EQ(headings, (std::vector<std::string>{"Summary", "Coverage", "Breakdown", "Run log messages", "Charts"}));
  std::vector<std::string> summary;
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
    EXPECT_EQ(barTitles(chart), (std::vector<std::string>{"111111111111: 5", "222222222222: 4"}));
  }
}

TEST(HtmlFormatTest, RunLogTextCannotAddMarkup) {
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
