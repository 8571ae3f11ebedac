/*
 * Writes the breakdown's grid record by record, passing every cell, header and total row included,
 * through the same quoting.
 */
#include "report/csv_format.h"

#include "report/breakdown_grid.h"

namespace tv::report {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void appendRecord(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string csvField(std::string_view text) {
  // The test for empty text must come before front() and back(), which need at least one
  // character.
  const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                           (!text.empty() && (isBlank(text.front()) || isBlank(text.back())));
  if (!needsQuotes) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // An inner quote is written twice: a"b becomes "a""b", outer quotes included.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvReport(const RunLogContents& contents) {
  const BreakdownGrid grid = breakdownGrid(contents.breakdown);
  std::string out;
  appendRecord(out, grid.header);
  for (const auto& row : grid.rows) appendRecord(out, row);
  appendRecord(out, grid.totalRow);
  return out;
}

}  // namespace tv::report
