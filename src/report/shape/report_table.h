#pragma once
// The report's model: what every output format prints. Formats never read the run logs themselves.
//
//   Report (report.h) = { sources, table: ReportTable, coverage: CoverageSummary (coverage.h),
//                         messages: MessageData (run_log_contents.h), unknownTypes, warnings }
//   ReportTable
//     dimensions     the -by choice: account, OU, region, type, in that order, any of them
//     keyHeaders     "Account", "OU path", "Region", "Resource type", "Category" (the last two
//                    with type)
//     valueHeaders   the eight category labels, or {"Count"} with type (one count per row); with
//                    -measure capacity the four categories that have a size, or {"Size"}
//     rows           biggest total first (ties by key), or by key (-sort key); with -top N the N
//                    largest and, last, the one row holding the rest (`folded` > 0 rows summed)
//       key          one text per key header; `name` the account's name from -names or the
//                    accounts file ("" if none); `ouPath` its place in the OU tree (ou_label.h)
//       cells        one Cell per value header; `total` the row's total Cell
//       Cell         count + incomplete: a count that feeds the cell failed, or a pair of the row
//                    could not be scanned, so the true figure is at least `count`; not applicable
//                    where the row's region is one whose scan never counts the cell's types (S3
//                    buckets and ECR Public outside us-east-1), never incomplete then
//       coverage     Complete, Partial, or None (no pair of the row was counted at all)
//     total          the Total row (key "Total"), equal to the scan's own totals table
//     names          names were given: a Name column follows the account
//     ouPaths        rows by account, an accounts file read: CSV, JSON and xlsx add the OU path
//     showsRowTotal  false when there is one value column (the row total would repeat it)
//     measure        Capacity: every count is a number of bytes, the rows of types without a size
//                    are left out, and a cell is incomplete where a size could not be had too
// Every count is a sum checked against overflow when the table is built.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/read/accounts_file.h"
#include "report/read/capacity_log.h"

namespace tv::report {

enum class Dimension { Account, Region, Type };

// What -by chose, always in the order account, OU, region, type.
struct Dimensions {
  bool account = true;
  bool region = false;
  bool type = false;
  bool ou = false;  // the account's place in the OU tree

  bool operator==(const Dimensions&) const = default;
};

enum class RowOrder { Total, Key };

// What the cells hold: counts, or stored bytes from the capacity logs (-measure capacity).
enum class Measure { Count, Capacity };

struct Cell {
  std::int64_t count = 0;
  bool incomplete = false;
  bool applicable = true;

  bool operator==(const Cell&) const = default;
};

enum class Coverage { Complete, Partial, None };

struct ReportRow {
  std::vector<std::string> key;
  std::string name;
  std::optional<std::string> ouPath;  // with ReportTable::ouPaths; nothing when the account's place is unknown
  std::vector<Cell> cells;
  Cell total;
  Coverage coverage = Coverage::Complete;
  std::size_t folded = 0;  // for the "other (k accounts)" row: how many rows it sums; else 0

  bool operator==(const ReportRow&) const = default;
};

struct ReportTable {
  Dimensions dimensions;
  std::vector<std::string> keyHeaders;
  std::vector<std::string> valueHeaders;
  std::vector<ReportRow> rows;
  ReportRow total;
  bool names = false;  // -names was given: formats show a Name column after the account
  bool ouPaths = false;  // rows by account with an accounts file: CSV, JSON and xlsx show the OU path
  bool interrupted = false;  // a run log is of a scan that was stopped: the total row is marked
  Measure measure = Measure::Count;

  bool showsRowTotal() const { return valueHeaders.size() > 1; }
  // Whether any cell of the table (the total row included) carries the incomplete mark.
  bool anyIncomplete() const;
};

// How the rows are shaped: the -by, -sort, -top and -names options.
struct TableView {
  Dimensions dimensions;
  RowOrder order = RowOrder::Total;
  std::size_t top = 0;  // 0: every row
  std::map<std::string, std::string, std::less<>> names;  // account id -> name
  AccountDirectory accounts;  // the accounts files read (their names are in `names` too)
  Measure measure = Measure::Count;
  CapacitySizes sizes;  // the capacity logs read, with Measure::Capacity
};

// "complete", "partial" or "none", as CSV and JSON write a coverage.
std::string_view coverageName(Coverage coverage);

// "other (k accounts)": the label of the row that sums the rows beyond -top, for these dimensions.
std::string otherRowLabel(const Dimensions& dimensions, std::size_t folded);

}  // namespace tv::report
