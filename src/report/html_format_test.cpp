/*
 * Renders small run logs with htmlReport and checks the page through its parsed tree rather than
 * by comparing whole pages. Each test builds its report with reportOf and viewBy, hands the page
 * to ParsedPage, and picks nodes out of it by XPath; text and cellsOf turn those nodes into
 * strings. The nodes are handles into the document that ParsedPage owns, so that object has to
 * outlive them. The tests cover markup and references, table cells, the bars with their titles and
 * widths, and the escaping of input text.
 */
#include "report/html_format.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "report/bar_chart.h"
#include "report/contents_for_tests.h"

namespace tv::report {
namespace {

// Parses the page as XML: a page that parses is well-formed.
struct ParsedPage {
  // A fatal ASSERT cannot be used in a constructor, so a page that does not parse marks the test
  // as failed and the checks after it still run on whatever was parsed.
  explicit ParsedPage(const std::string& page) {
    const pugi::xml_parse_result result =
        document.load_buffer(page.data(), page.size(), pugi::parse_default | pugi::parse_doctype);
    EXPECT_TRUE(result) << result.description() << " at offset " << result.offset;
  }
  // The name is put after "//" and may be any XPath that fits there, such as "thead/tr" or
  // "section[@class='chart']".
  std::vector<pugi::xml_node> all(const char* name) const {
    std::vector<pugi::xml_node> found;
    for (const pugi::xpath_node& node : document.select_nodes(fmt::format("//{}", name).c_str())) found.push_back(node.node());
    return found;
  }
  pugi::xml_document document;
};

std::string text(pugi::xml_node node) { return node.text().as_string(); }

std::vector<std::string> cellsOf(pugi::xml_node row) {
  std::vector<std::string> cells;
  for (pugi::xml_node cell : row.children()) cells.push_back(text(cell));
  return cells;
}

TEST(HtmlFormatTest, PageIsWellFormedSelfContainedAndScriptFree) {
  // The verbose page carries the message texts as well, so both forms are searched.
  for (bool verbose : {false, true}) {
    const std::string page = htmlReport(reportOf(std::string(kSmallRunLog), viewBy(kByAccount), verbose));
    ParsedPage parsed(page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_TRUE(parsed.all("script").empty());
    // The search runs over the raw page, so it also catches a reference inside a style, an
    // attribute or plain text, where the parsed tree would not show it as an element.
    for (std::string_view reference : {"://", "//", "url(", "@import", "href", "src=", "xmlns", "<link", "<img"}) {
      EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
  }
}

TEST(HtmlFormatTest, TableHoldsARowPerGroupAndTheTotal) {
  ParsedPage parsed(htmlReport(reportOf(std::string(kSmallRunLog), viewBy(kByPair))));
  const auto header = parsed.all("thead/tr");
  ASSERT_EQ(header.size(), 1u);
  // Account and region, eight category counts and the row's total make eleven cells.
  EXPECT_EQ(cellsOf(header[0]).size(), 11u);
  const auto rows = parsed.all("tbody/tr");
  ASSERT_EQ(rows.size(), 2u);
  // The counts add up to the last cell, 7 + 1,000,000 = 1,000,007, and the asterisk of one count
  // is repeated on the sum.
  EXPECT_EQ(cellsOf(rows[0]), (std::vector<std::string>{"111111111111", "eu-west-1", "0", "0", "0", "0*", "0", "7", "0",
                                                        "1,000,000", "1,000,007*"}));
  const auto total = parsed.all("tfoot/tr");
  ASSERT_EQ(total.size(), 1u);
  // The first row adds up to 1,000,007 and the total is 1,000,022, so the second row, which is not
  // compared cell by cell, has to bring the other 15: 3 and 12.
  EXPECT_EQ(cellsOf(total[0]),
            (std::vector<std::string>{"Total", "", "3", "0", "0", "0*", "0", "7", "12", "1,000,000", "1,000,022*"}));
}

TEST(HtmlFormatTest, EachCategoryHasABarPerRowProportionalToItsCount) {
  // Ordering by key fixes the bars as a, b, c, d, so the counts can be compared by position.
  // Accounts c and d have no bucket record and still need a bar of 0 in that chart.
  ParsedPage parsed(htmlReport(reportOf(
      "a,r,AWS::EC2::Instance,12\nb,r,AWS::EC2::Instance,3\nc,r,AWS::EC2::Instance,0\nd,r,AWS::EC2::Instance,7\n"
      "a,r,AWS::S3::Bucket,1\nb,r,AWS::S3::Bucket,999999\n",
      viewBy(kByAccount, RowOrder::Key))));
  const auto charts = parsed.all("section[@class='chart']");
  ASSERT_EQ(charts.size(), 8u);
  const std::map<std::string, std::vector<std::int64_t>> expected{
      {"Storage Buckets", {1, 999999, 0, 0}}, {"Virtual Machines", {12, 3, 0, 7}}, {"Databases", {0, 0, 0, 0}}};
  for (const pugi::xml_node chart : charts) {
    const std::string category = text(chart.child("h3"));
    std::vector<pugi::xml_node> bars;
    for (pugi::xml_node rect : chart.child("svg").children("rect")) bars.push_back(rect);
    ASSERT_EQ(bars.size(), 4u) << category;
    std::vector<std::int64_t> counts;
    for (const pugi::xml_node bar : bars) {
      const std::string title = text(bar.child("title"));
      // The title reads like "a: 12", and the count starts two characters after the colon is
      // found. It has to be plain digits: std::stoll would stop at a thousands separator and read
      // "999,999" as 999.
      counts.push_back(std::stoll(title.substr(title.find(": ") + 2)));
    }
    // Three of the eight categories have their counts compared; the others are still checked for
    // four bars and for their widths.
    if (expected.contains(category)) {
      EXPECT_EQ(counts, expected.at(category)) << category;
    }
    const std::int64_t largest = *std::ranges::max_element(counts);
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const double width = bars[i].attribute("width").as_double();
      // With counts 12, 3, 0 and 7 the bar of 12 spans kBarSpan and the bar of 3 a quarter of it.
      // A chart of zeros expects width 0, which also avoids dividing by zero.
      const double proportional = largest == 0 ? 0.0 : kBarSpan * static_cast<double>(counts[i]) / static_cast<double>(largest);
      EXPECT_NEAR(width, proportional, 1e-9) << category << " bar " << i;
    }
    EXPECT_EQ(text(chart.child("svg").child("rect").child("title")).substr(0, 3), "a: ");
  }
}

TEST(HtmlFormatTest, ChartsOfPairsHaveABarPerAccount) {
  ParsedPage parsed(htmlReport(
      reportOf("a,r1,AWS::EC2::Instance,2\na,r2,AWS::EC2::Instance,3\nb,r1,AWS::EC2::Instance,4\n", viewBy(kByPair))));
  // The table keeps the three pairs apart while the chart adds up the regions of an account: a has
  // 2 + 3 = 5.
  EXPECT_EQ(parsed.all("tbody/tr").size(), 3u);
  for (const pugi::xml_node chart : parsed.all("section[@class='chart']")) {
    if (text(chart.child("h3")) != "Virtual Machines") continue;
    std::vector<std::string> titles;
    for (pugi::xml_node rect : chart.child("svg").children("rect")) titles.push_back(text(rect.child("title")));
    EXPECT_EQ(titles, (std::vector<std::string>{"a: 5", "b: 4"}));
  }
}

TEST(HtmlFormatTest, RunLogTextCannotAddMarkup) {
  // Markup is put into each place where input text reaches the page: account, region, resource
  // type and, through the malformed second line, a message. The doubled quote in the region is CSV
  // for a single one.
  const std::string page = htmlReport(
      reportOf("\"<script>alert(1)</script>\",\"r&'\"\"\",AWS::S3::Bucket,1\n\"</pre><img src=x>\x1b\"\n"
               "1,r,\"<b>AWS::Foo</b>\",2\n",
               viewBy(kByPair, RowOrder::Key), true));
  ParsedPage parsed(page);
  EXPECT_TRUE(parsed.all("script").empty());
  EXPECT_TRUE(parsed.all("img").empty());
  EXPECT_TRUE(parsed.all("b").empty());
  // In key order "1" sorts before "<", so the account with the script tag is the second row.
  EXPECT_EQ(cellsOf(parsed.all("tbody/tr")[1])[0], "<script>alert(1)</script>");
  EXPECT_EQ(cellsOf(parsed.all("tbody/tr")[1])[1], "r&'\"");
  // The escape byte has to come out as the four visible characters \x1b, since XML 1.0 does not
  // allow that control character.
  EXPECT_EQ(text(parsed.all("pre")[0]), "line 2: </pre><img src=x>\\x1b\n");
}

}  // namespace
}  // namespace tv::report
