/*
 * Holds the parts of the report's model that need code: the search for an incomplete mark and the
 * texts for a coverage and for the row of folded rows.
 */
#include "report/shape/report_table.h"

#include <fmt/format.h>

namespace tv::report {

bool ReportTable::anyIncomplete() const {
  auto incomplete = [](const ReportRow& row) {
    if (row.total.incomplete) return true;
    for (const Cell& cell : row.cells) {
      if (cell.incomplete) return true;
    }
    return false;
  };
  // The total can be marked while no row is, as when the organization's accounts could not be
  // listed, so a look at the rows would not be enough.
  if (incomplete(total)) return true;
  for (const ReportRow& row : rows) {
    if (incomplete(row)) return true;
  }
  return false;
}

std::string_view coverageName(Coverage coverage) {
  switch (coverage) {
    case Coverage::Complete: return "complete";
    case Coverage::Partial: return "partial";
    case Coverage::None: return "none";
  }
  return "";
}

std::string otherRowLabel(const Dimensions& dimensions, std::size_t folded) {
  // Kept for combinations that no branch below names: account with type and 3 folded rows gives
  // "other (3 rows)".
  std::string_view noun = "rows";
  if (dimensions.account && !dimensions.region && !dimensions.type) noun = folded == 1 ? "account" : "accounts";
  else if (!dimensions.account && dimensions.region && !dimensions.type) noun = folded == 1 ? "region" : "regions";
  else if (!dimensions.account && !dimensions.region && dimensions.type) noun = folded == 1 ? "resource type" : "resource types";
  else if (dimensions.account && dimensions.region && !dimensions.type) noun = folded == 1 ? "pair" : "pairs";
  else if (folded == 1) noun = "row";
  return fmt::format("other ({} {})", folded, noun);
}

}  // namespace tv::report
