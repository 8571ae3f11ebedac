#include "report/read/account_names.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "report/read/csv_reader.h"
#include "report/read/input_position.h"
#include "utils/quote.h"

namespace tv::report {
namespace {

// A name is at most 50 characters; a line of more fields than this is not a names file.
constexpr std::size_t kMaxFields = 64;
constexpr std::size_t kMaxNameFieldBytes = 4096;

bool isAccountId(std::string_view text) {
  return text.size() == 12 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isHeader(const std::vector<std::string>& fields) {
  const std::string first = lowered(fields[0]);
  return fields.size() == 2 && (first == "id" || first == "account" || first == "account id" || first == "accountid") &&
         lowered(fields[1]).starts_with("name");
}

// The id and the name of one record: split at the first tab when the id holds one (the CLI's text
// output), else the first field and the rest joined back with commas.
std::pair<std::string, std::string> idAndName(const std::vector<std::string>& fields) {
  std::string joined = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) joined += "," + fields[i];
  if (const auto tab = fields[0].find('\t'); tab != std::string::npos) {
    return {joined.substr(0, tab), joined.substr(tab + 1)};
  }
  return {fields[0], joined.substr(std::min(joined.size(), fields[0].size() + 1))};
}

}  // namespace

Result<AccountNames> readAccountNames(ByteSource& source, const std::string& sourceName) {
  CsvReader csv(source, sourceName, {.maxFields = kMaxFields, .maxFieldBytes = kMaxNameFieldBytes, .recordHint = "a names file has an id and a name",
                                .lastLineEndOptional = true});
  AccountNames names;
  bool first = true;
  for (;;) {
    TV_TRY_ASSIGN(std::optional<CsvRecord> record, csv.next());
    if (!record) break;
    const bool header = first && isHeader(record->fields);
    first = false;
    if (header || (record->fields.size() == 1 && record->fields[0].empty())) continue;
    auto [id, name] = idAndName(record->fields);
    if (!isAccountId(id)) {
      return failAtLine(sourceName, record->line,
                        fmt::format("account id {} is not twelve digits; a names file has an id and a name on each line", quote(id)));
    }
    if (name.empty()) return failAtLine(sourceName, record->line, fmt::format("no name for account {}", id));
    names.insert_or_assign(std::move(id), std::move(name));
  }
  if (auto line = csv.unfinishedRecordLine()) return failAtLine(sourceName, *line, "the last line is incomplete");
  return names;
}

}  // namespace tv::report
