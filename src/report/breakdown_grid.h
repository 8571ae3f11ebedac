#pragma once
// The breakdown as cells of text, shared by every output format: the key headers and the eight
// category labels, one row per group, and the total row ("Total" under the first key column).

#include <string>
#include <vector>

#include "report/breakdown.h"

namespace tv::report {

struct BreakdownGrid {
  std::size_t keyColumns = 1;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> totalRow;
};

BreakdownGrid breakdownGrid(const Breakdown& breakdown);

// The eight counts of `totals` as text, in the order of the categories.
std::vector<std::string> categoryCells(const ResourceTotals& totals);

}  // namespace tv::report
