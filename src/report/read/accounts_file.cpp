/*
 * Reads an accounts file in CSV into an AccountDirectory. readAccountsFile first demands the exact
 * header, then has rowFault check each row before anything of it is stored. Wanted accounts become
 * entries, and other accounts are noted only when their state is something other than active.
 * Where an id occurs again, the later row decides. The directory is filled as the rows are read,
 * so after an error it still holds the rows before the faulty one.
 */
#include "report/read/accounts_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <ranges>
#include <vector>

#include <fmt/format.h>

#include "report/read/csv_reader.h"
#include "report/read/input_position.h"
#include "utils/quote.h"

namespace tv::report {
namespace {

constexpr std::array<std::string_view, 5> kAccountsHeader{"Account", "Name", "State", "OU id", "OU path"};
constexpr std::size_t kMaxAccountsFields = 32;
constexpr std::size_t kMaxAccountsFieldBytes = 1 << 16;
constexpr std::string_view kActive = "ACTIVE";

bool isTwelveDigits(std::string_view text) {
  return text.size() == 12 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool isAccountsHeader(const std::vector<std::string>& fields) {
  // The match is exact, case included. Columns after the fifth are allowed, up to
  // kMaxAccountsFields, and are not looked at.
  return fields.size() >= kAccountsHeader.size() && std::ranges::equal(kAccountsHeader, fields | std::views::take(5));
}

// An empty id passes, so a row may leave the parent of its account open.
bool isParentId(std::string_view id) { return id.empty() || id.starts_with("r-") || id.starts_with("ou-"); }

// What is wrong with a data row, or nothing.
std::optional<std::string> rowFault(const std::vector<std::string>& fields) {
  // Has to come first, since the checks below index up to field 4.
  if (fields.size() < kAccountsHeader.size()) {
    return fmt::format("a row of {} fields; an accounts file has Account, Name, State, OU id and OU path",
                       fields.size());
  }
  if (!isTwelveDigits(fields[0])) return fmt::format("account id {} is not twelve digits", quote(fields[0]));
  if (!isParentId(fields[3])) return fmt::format("OU id {} is neither a root (r-...) nor an OU (ou-...)", quote(fields[3]));
  // A path needs an "ou-" id beside it: a path next to an "r-" id or an empty one is refused,
  // while an "ou-" id with an empty path is accepted.
  if (!fields[4].empty() && !fields[3].starts_with("ou-")) {
    return fmt::format("OU path {} without the id of an OU", quote(fields[4]));
  }
  return std::nullopt;
}

}  // namespace

Status readAccountsFile(ByteSource& source, const std::string& sourceName,
                        const std::function<bool(std::string_view)>& wanted, AccountDirectory& directory) {
  CsvReader csv(source, sourceName,
                {.maxFields = kMaxAccountsFields, .maxFieldBytes = kMaxAccountsFieldBytes,
                 .recordHint = "an accounts file has Account, Name, State, OU id and OU path", .lastLineEndOptional = true});
  TV_TRY_ASSIGN(std::optional<CsvRecord> header, csv.next());
  if (!header || !isAccountsHeader(header->fields)) {
    return failAtLine(sourceName, header ? header->line : 1,
                      "not an accounts file: the first line is not \"Account,Name,State,OU id,OU path\"");
  }
  // Set once the header matches, so it is true even for a file without rows or one that fails
  // further down.
  directory.read = true;
  for (;;) {
    TV_TRY_ASSIGN(std::optional<CsvRecord> record, csv.next());
    if (!record) break;
    std::vector<std::string>& fields = record->fields;
    // A record of one empty field is skipped here; rowFault would refuse it as a row of 1 field.
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (auto fault = rowFault(fields)) return failAtLine(sourceName, record->line, *fault);
    if (wanted(fields[0])) {
      // A wanted account gets an entry whatever its state, and the id is dropped from inactive so
      // that it does not stand in both. The erase comes before fields[0] is moved from.
      directory.inactive.erase(fields[0]);
      directory.entries.insert_or_assign(
          std::move(fields[0]), AccountEntry{.name = std::move(fields[1]), .ouId = std::move(fields[3]), .ouPath = std::move(fields[4])});
    } else if (!fields[2].empty() && fields[2] != kActive) {
      // Keeps the state as written, for example "SUSPENDED", for an account that is not wanted.
      directory.inactive.insert_or_assign(std::move(fields[0]), std::move(fields[2]));
    } else {
      // An active or empty state cancels what an earlier row recorded for the same id.
      directory.inactive.erase(fields[0]);
    }
  }
  if (auto line = csv.unfinishedRecordLine()) return failAtLine(sourceName, *line, "the last line is incomplete");
  return {};
}

}  // namespace tv::report
