/*
 * Reads a capacity log row by row through CsvReader and keeps one size for each triple the estate
 * already counted. After the header is accepted, a row passes through keyFault for its shape,
 * bytesOf for its size and tripleOf for its place in the estate, and only then is it filtered by
 * run log and stored. The estate must therefore be filled before this is called. The first bad row
 * ends the reading with an error naming its line, and the rows stored before it stay in `sizes`.
 */
#include "report/read/capacity_log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ranges>
#include <vector>

#include <fmt/format.h>

#include "report/read/csv_reader.h"
#include "report/read/field_bounds.h"
#include "report/read/input_position.h"

namespace tv::report {
namespace {

constexpr std::array<std::string_view, 8> kCapacityHeader{"Account", "Region", "ResourceType", "Measure",
                                                          "Bytes",   "As of",  "Objects",      "Reason"};
// Leaves room for columns after the eighth while still bounding the memory one row can take.
constexpr std::size_t kMaxCapacityFields = 32;
constexpr std::size_t kMaxCapacityFieldBytes = 1 << 16;
constexpr std::string_view kCapacityRowShape =
    "a capacity log has Account, Region, ResourceType, Measure, Bytes, As of, Objects and Reason";

// The eight names must match exactly and in order; further columns may follow.
bool isCapacityHeader(const std::vector<std::string>& fields) {
  return fields.size() >= kCapacityHeader.size() &&
         std::ranges::equal(kCapacityHeader, fields | std::views::take(kCapacityHeader.size()));
}

// Gives three results: no value for an empty text, a number, or an error. An empty size is thus
// kept apart from a size of 0.
Result<std::optional<std::int64_t>> bytesOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The digits are checked first because from_chars would accept a leading minus and would stop
  // quietly at the point of "1.5". After this check only overflow can fail below, as with
  // 9223372036854775808, one more than the largest int64.
  if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return failf("bytes {} is not a whole number", shownField(text));
  }
  std::int64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (error != std::errc() || end != text.data() + text.size()) return failf("bytes {} is too large", shownField(text));
  return bytes;
}

// What is wrong with the key of a data row, or nothing.
std::optional<std::string> keyFault(const std::vector<std::string>& fields) {
  // The count comes first: the checks below index fields 0 to 2, and the caller reads field 4 once
  // this has found no fault.
  if (fields.size() < kCapacityHeader.size()) return fmt::format("a row of {} fields; {}", fields.size(), kCapacityRowShape);
  if (!isAccountId(fields[0])) return fmt::format("account id {} is not twelve digits", shownField(fields[0]));
  if (fields[1].empty() || fields[1].size() > kMaxRegionBytes) {
    return fmt::format("region {} is not 1 to {} bytes long", shownField(fields[1]), kMaxRegionBytes);
  }
  if (fields[2].empty() || fields[2].size() > kMaxResourceTypeBytes) {
    return fmt::format("resource type {} is not 1 to {} bytes long", shownField(fields[2]), kMaxResourceTypeBytes);
  }
  return std::nullopt;
}

std::optional<TripleKey> tripleOf(const Estate& estate, const std::vector<std::string>& fields) {
  const auto account = estate.accounts().find(fields[0]);
  const auto region = estate.regions().find(fields[1]);
  const auto type = estate.types().find(fields[2]);
  if (!account || !region || !type) return std::nullopt;
  const TripleKey key{*account, *region, *type};
  // The three names can each be known without having been counted together, for instance a region
  // that only another account used, so the triple itself is looked up as well.
  if (!estate.triples().contains(key)) return std::nullopt;
  return key;
}

}  // namespace

Status readCapacityLog(ByteSource& source, const std::string& sourceName, const Estate& estate,
                       const std::function<bool(std::uint32_t)>& besideLog, CapacitySizes& sizes) {
  // With lastLineEndOptional a last row without its line end still counts, as editors may leave
  // it.
  CsvReader csv(source, sourceName,
                {.maxFields = kMaxCapacityFields, .maxFieldBytes = kMaxCapacityFieldBytes,
                 .recordHint = kCapacityRowShape, .lastLineEndOptional = true});
  TV_TRY_ASSIGN(std::optional<CsvRecord> header, csv.next());
  if (!header || !isCapacityHeader(header->fields)) {
    return failAtLine(sourceName, header ? header->line : 1,
                      "not a capacity log: the first line is not "
                      "\"Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\"");
  }
  // Set once the header is accepted, so a log with no rows counts as read and a file of another
  // kind does not.
  sizes.read = true;
  for (;;) {
    TV_TRY_ASSIGN(std::optional<CsvRecord> record, csv.next());
    if (!record) break;
    const std::vector<std::string>& fields = record->fields;
    // A blank line reaches this point as a record of one empty field.
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (auto fault = keyFault(fields)) return failAtLine(sourceName, record->line, *fault);
    Result<std::optional<std::int64_t>> bytes = bytesOf(fields[4]);
    if (!bytes) return failAtLine(sourceName, record->line, bytes.error().text());
    const std::optional<TripleKey> key = tripleOf(estate, fields);
    if (!key) {
      return failAtLine(sourceName, record->line,
                        fmt::format("{} in {} of account {} has a size but no count in the run logs: the capacity "
                                    "log is not of the scan that wrote them",
                                    fields[2], fields[1], fields[0]));
    }
    // Passed over only after the checks above, so a row for another run log's triple must still be
    // well formed and counted. As it is not stored, it cannot clash as a repeated measurement
    // either.
    if (!besideLog(estate.triples().at(*key).place.source)) continue;
    // try_emplace leaves an existing entry as it was, so `earlier` still holds the line of the
    // first measurement for the error.
    const auto [earlier, added] = sizes.byTriple.try_emplace(*key, CapacityEntry{.bytes = *bytes, .line = record->line});
    if (!added) {
      return failAtLine(sourceName, record->line,
                        fmt::format("{} in {} of account {} is measured again (first on line {})", fields[2], fields[1],
                                    fields[0], earlier->second.line));
    }
  }
  // next() gives nothing both at a proper end and when the input stops inside a record. As a
  // missing last line end is allowed here, what remains is a quoted field that was never closed.
  if (auto line = csv.unfinishedRecordLine()) return failAtLine(sourceName, *line, "the last line is incomplete");
  return {};
}

}  // namespace tv::report
