/*
 * Pulls records from a CsvReader and passes each to a runLogReader, which tells messages from
 * counts by the number of fields and gathers both in one RunLogContents. The first error from
 * either side ends the reading, and what was gathered until then is not returned. An unfinished
 * last record is no error: it is asked for once the records have run out and becomes a warning.
 */
#include "report/run_log_reader.h"

#include <charconv>
#include <map>

#include "report/csv_reader.h"
#include "report/input_position.h"
#include "utils/quote.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

// A count is a whole number written in decimal digits alone, as the scan writes it.
Result<std::int64_t> parseCount(std::string_view text) {
  // This test comes first because from_chars would accept "-3" for a signed type. After it, the
  // one way left to fail is a number beyond 9223372036854775807.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return failf("count {} is not a whole number", quote(text));
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return failf("count {} is too large", text);
  return value;
}

class runLogReader {
 public:
  runLogReader(const std::string& sourceName, Grouping grouping)
      : contents_{.source = sourceName, .breakdown = Breakdown(grouping), .messages = {}, .unknownTypes = {},
                  .warnings = {}} {}

  Status take(CsvRecord record) {
    switch (record.fields.size()) {
      case 1: {
        // Classified before the next statement moves the text out of the record.
        const MessageKind kind = classifyMessage(record.fields[0]);
        contents_.messages.push_back({.line = record.line, .text = std::move(record.fields[0]), .kind = kind});
        return {};
      }
      case 4: return takeCount(record);
      default:
        return failAtLine(contents_.source, record.line,
                          fmt::format("a record of {} fields; a run log record has 1 (a message) or 4 (account, "
                                      "region, resource type, count)",
                                      record.fields.size()));
    }
  }

  void noteUnfinishedRecord(std::size_t line) {
    contents_.warnings.push_back(atLine(
        contents_.source, line,
        line == 1 ? "warning: the only record is incomplete (the run was cut short?); no record was read"
                  : fmt::format("warning: the last record is incomplete (the run was cut short?); read up to line {}",
                                line - 1)));
  }

  // Moves the contents out, so the reader is spent afterwards; the && makes the caller write
  // std::move to say so.
  RunLogContents finish() && { return std::move(contents_); }

 private:
  Status takeCount(const CsvRecord& record) {
    const std::string& account = record.fields[0];
    const std::string& region = record.fields[1];
    const std::string& resourceType = record.fields[2];
    // Parsed before the type is looked up, so a bad count is an error for an unknown type too.
    Result<std::int64_t> count = parseCount(record.fields[3]);
    if (!count) return failAtLine(contents_.source, record.line, count.error().text());

    auto total = totalForResourceType(resourceType);
    if (total == nullptr) {
      if (!noteUnknownType(resourceType, record.line, *count)) return tooLarge(record.line);
    }
    // Reached with a null total as well: the group then still gets its row, though the count goes
    // to no category.
    if (!contents_.breakdown.add(account, region, total, *count)) return tooLarge(record.line);
    return {};
  }

  // Returns false when the sum for this type overflows. The index offered to try_emplace is the
  // place the push_back below fills, and a name met before keeps its old one, so the warning
  // appears once per name.
  bool noteUnknownType(const std::string& name, std::size_t line, std::int64_t count) {
    auto [found, added] = unknownIndex_.try_emplace(name, contents_.unknownTypes.size());
    if (added) {
      contents_.unknownTypes.push_back({.name = name, .firstLine = line, .rows = 0, .count = 0});
      contents_.warnings.push_back(atLine(
          contents_.source, line,
          fmt::format("warning: unknown resource type {}: its counts are listed apart and added to no category",
                      quote(name))));
    }
    UnknownResourceType& unknown = contents_.unknownTypes[found->second];
    ++unknown.rows;
    return !__builtin_add_overflow(unknown.count, count, &unknown.count);
  }

  std::unexpected<Error> tooLarge(std::size_t line) const {
    return failAtLine(contents_.source, line, "the counts add up to more than 9223372036854775807");
  }

  RunLogContents contents_;
  // Holds positions in contents_.unknownTypes and not pointers, which would dangle when the vector
  // grows.
  std::map<std::string, std::size_t, std::less<>> unknownIndex_;
};

}  // namespace

Result<RunLogContents> readRunLog(ByteSource& source, const std::string& sourceName, Grouping grouping) {
  CsvReader csv(source, sourceName);
  runLogReader reader(sourceName, grouping);
  for (;;) {
    TV_TRY_ASSIGN(std::optional<CsvRecord> record, csv.next());
    if (!record) break;
    TV_TRY(reader.take(std::move(*record)));
  }
  if (auto line = csv.unfinishedRecordLine()) reader.noteUnfinishedRecord(*line);
  return std::move(reader).finish();
}

}  // namespace tv::report
