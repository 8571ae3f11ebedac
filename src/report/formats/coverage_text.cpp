/*
 * Turns a report's coverage figures into sentences that the formats lay out themselves.
 * coverageLines takes the scan's own lines first, a single one for a complete scan or a heading
 * with items for an incomplete one, and then appends what the accounts file adds in both cases.
 * legendLines works from the table instead: it looks for each kind of mark among the rows and
 * explains those it finds, in the wording of the asked style. Nothing here is escaped for HTML or
 * CSV, so a caller has to do that for its own output.
 */
#include "report/formats/coverage_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/formats/breakdown_grid.h"
#include "report/formats/type_label.h"
#include "report/formats/visible_text.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

// Only a count of exactly 1 takes the singular, so zero reads "0 accounts" and 1200 reads "1,200
// accounts".
std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", numberText(static_cast<std::int64_t>(count), NumberText::Grouped), count == 1 ? one : many);
}

// The three figures are stated even at zero, so that a reader can add them up to the number that
// the caller puts into the text before the colon.
std::string countsLine(std::string_view what, const CoverageCounts& counts) {
  return fmt::format("{}: {} counted completely, {} partly, {} not at all", what,
                     numberText(static_cast<std::int64_t>(counts.complete), NumberText::Grouped),
                     numberText(static_cast<std::int64_t>(counts.partial), NumberText::Grouped),
                     numberText(static_cast<std::int64_t>(counts.none), NumberText::Grouped));
}

// What the accounts file adds: the accounts left out as not active, the accounts it does not list.
void addAccountsFileLines(const AccountsFileCoverage& accounts, std::vector<std::string>& lines) {
  // Without an accounts file there is nothing to compare with, so neither line may appear,
  // whatever the numbers hold.
  if (!accounts.read) return;
  // Any one of the three states brings the line. Suspended and closing are then both given, the
  // third only when it is not zero: 2, 0 and 0 give "2 suspended, 0 closing".
  if (accounts.suspended + accounts.closing + accounts.otherInactive > 0) {
    std::string states = fmt::format("{} suspended, {} closing", accounts.suspended, accounts.closing);
    if (accounts.otherInactive > 0) states += fmt::format(", {} in another state", accounts.otherInactive);
    lines.push_back(fmt::format("Not scanned because not active, by the accounts file: {}.", states));
  }
  if (accounts.withoutEntry > 0) {
    lines.push_back(fmt::format("Not in the accounts file: {}, shown without name or OU.",
                                plural(accounts.withoutEntry, "account", "accounts")));
  }
}

// The coverage of the scan itself, as the run logs tell it.
std::vector<std::string> scanCoverageLines(const Report& report) {
  // A complete scan leaves here with one line, so the code after it can take for granted that
  // something is lacking. With capacity as the measure the sentence ends in "every count and size
  // made".
  const CoverageSummary& coverage = report.coverage;
  const std::string accounts = plural(coverage.accounts.all(), "account", "accounts");
  const std::string pairs = plural(coverage.pairs.all(), "account-region pair", "account-region pairs");
  if (coverage.complete()) {
    return {fmt::format("Coverage: complete, {} and {}, every count{} made.", accounts, pairs,
                        report.table.measure == Measure::Capacity ? " and size" : "")};
  }

  // The heading has to stay first, since callers set the first line apart from the items after it.
  std::vector<std::string> lines{"Coverage: INCOMPLETE; the totals leave out what could not be counted."};
  if (coverage.interrupted) {
    lines.emplace_back("The scan was interrupted: its run log holds what was counted before it stopped, and the "
                       "accounts and regions it had not reached yet are in no row.");
  }
  // The text is both the flag and the reason: when empty the list was had, otherwise it holds why
  // not. It goes through visibleLine so that a line break in it cannot split the item.
  if (!coverage.organizationNotListed.empty()) {
    lines.push_back(fmt::format("The organization's account list could not be had, so no account was scanned: {}",
                                visibleLine(coverage.organizationNotListed)));
  }
  lines.push_back(countsLine(fmt::format("Accounts ({})", numberText(static_cast<std::int64_t>(coverage.accounts.all()), NumberText::Grouped)), coverage.accounts));
  lines.push_back(countsLine(fmt::format("Account-region pairs ({})", numberText(static_cast<std::int64_t>(coverage.pairs.all()), NumberText::Grouped)), coverage.pairs));
  if (coverage.failedCounts > 0) {
    // The separator goes in front of each entry but the first, told by byType still being empty.
    // Two types read "A: 1; B: 2" inside the parentheses.
    std::string byType;
    for (const FailedTypeCount& type : coverage.failedByType) {
      byType += fmt::format("{}{}: {}", byType.empty() ? "" : "; ", visibleLine(resourceTypeLabel(type.resourceType)),
                            type.failed);
    }
    lines.push_back(fmt::format("Failed counts: {} ({})",
                                numberText(static_cast<std::int64_t>(coverage.failedCounts), NumberText::Grouped), byType));
  }
  // Kept apart from the failed counts, as a resource type can be counted while its size is
  // missing; the text is built the same way.
  if (coverage.failedSizes > 0) {
    std::string byType;
    for (const FailedTypeCount& type : coverage.failedSizesByType) {
      byType += fmt::format("{}{}: {}", byType.empty() ? "" : "; ", visibleLine(resourceTypeLabel(type.resourceType)),
                            type.failed);
    }
    lines.push_back(fmt::format("Sizes that could not be had: {} ({})",
                                numberText(static_cast<std::int64_t>(coverage.failedSizes), NumberText::Grouped), byType));
  }
  if (coverage.otherFailures > 0) {
    lines.push_back(fmt::format("Other failures that left a scan out: {} (regions not listed, configuration not "
                                "loaded, sessions not started)",
                                coverage.otherFailures));
  }
  return lines;
}

}  // namespace

std::vector<std::string> coverageLines(const Report& report) {
  std::vector<std::string> lines = scanCoverageLines(report);
  // Added after the scan's lines whether or not the scan was complete, so a report headed
  // "Coverage: complete" can still have items below it.
  addAccountsFileLines(report.coverage.accountsFile, lines);
  return lines;
}

std::vector<std::string> legendLines(const ReportTable& table, MarkStyle style) {
  std::vector<std::string> lines;
  if (table.anyIncomplete()) {
    // The noun and the explanation follow the measure, so a table of sizes does not speak of
    // counts. Both go into the line of whichever style is chosen below.
    const std::string_view figure = table.measure == Measure::Capacity ? "size" : "count";
    const std::string_view kWhy =
        table.measure == Measure::Capacity
            ? "a size it includes could not be had, its count failed or a region of its row could not be scanned, so "
              "the true size is at least the one shown."
            : "a count it includes failed or a region of its row could not be scanned, so the true figure is at least "
              "the one shown.";
    // The text styles explain the asterisk itself, while CSV and JSON have none in their cells and
    // explain the column or member that lists the incomplete counts.
    switch (style) {
      case MarkStyle::Text: lines.push_back(fmt::format("{} after a {}: incomplete; {}", kIncompleteMark, figure, kWhy)); break;
      case MarkStyle::Workbook:
        lines.push_back(fmt::format("{} after a {} (its cell shaded): incomplete; {} The Incomplete column names "
                                    "the row's incomplete columns.",
                                    kIncompleteMark, figure, kWhy));
        break;
      case MarkStyle::Csv: lines.push_back(fmt::format("Incomplete column: the row's incomplete counts; {}", kWhy)); break;
      case MarkStyle::Json: lines.push_back(fmt::format("incomplete: the row's incomplete counts; {}", kWhy)); break;
    }
  }
  // One row without any coverage is enough for this line, and it comes once however many such rows
  // there are.
  if (std::ranges::any_of(table.rows, [](const ReportRow& row) { return row.coverage == Coverage::None; })) {
    if (style == MarkStyle::Text) {
      // The mark begins with the blank that parts it from the key; substr(1) drops it, so the
      // legend quotes "(not scanned)" without a gap.
      lines.push_back(fmt::format("\"{}\" after a row's key: none of its regions could be scanned.",
                                  std::string_view(kNotScannedMark).substr(1)));
    } else {
      // JSON spells the member in lower case, the other styles have a column header with a
      // capital, and the legend has to name what the reader sees.
      lines.push_back(fmt::format("{} \"none\": none of the row's regions could be scanned.",
                                  style == MarkStyle::Json ? "coverage" : "Coverage"));
    }
  }
  // A single cell that does not apply makes the row match, even when its other cells hold counts.
  auto notApplicable = [](const ReportRow& row) {
    return std::ranges::any_of(row.cells, [](const Cell& cell) { return !cell.applicable; });
  };
  if (std::ranges::any_of(table.rows, notApplicable)) {
    // The opening describes the cell as that format writes it: empty in CSV, null in JSON,
    // otherwise the mark from the grid.
    const std::string mark = style == MarkStyle::Csv    ? "An empty count"
                             : style == MarkStyle::Json ? "A count of null"
                                                        : fmt::format("\"{}\" in place of a count", kNotApplicableMark);
    lines.push_back(fmt::format("{}: not applicable; S3 buckets and ECR Public images are counted in the {} scan "
                                "alone, for the whole account, so no other region has any to count.",
                                mark, kAccountWideRegion));
  }
  if (table.interrupted) {
    lines.emplace_back(fmt::format("{} on the Total row: the scan was interrupted, so the run log lacks what it had "
                                   "not counted yet.",
                                   kIncompleteMark));
  }
  return lines;
}

}  // namespace tv::report
