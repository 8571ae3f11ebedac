/*
 * Reads account ids with their names from a byte source and keeps those the caller wants.
 * readAccountNames reads ahead far enough to tell the format, puts the bytes it took back in front
 * of the source, and lets readTabSeparated or readCsv split the lines. Both feed a namesCollector,
 * which checks each pair, settles repeated ids and gathers warnings; finish then hands over the
 * result. The first error ends the reading and no names are returned.
 */
#include "report/read/account_names.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "report/read/csv_reader.h"
#include "report/read/field_bounds.h"
#include "report/read/input_position.h"
#include "report/read/line_reader.h"
#include "utils/quote.h"

namespace tv::report {
namespace {

// A name is at most 50 characters; a line of more fields than this is not a names file.
constexpr std::size_t kMaxFields = 64;
// Bounds one field in CSV, but the whole line, id included, in tab-separated text.
constexpr std::size_t kMaxNameFieldBytes = 4096;
// How much of the file is looked at to tell CSV from tab-separated text.
constexpr std::size_t kFirstLineLookBytes = 1 << 16;

std::string lowered(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, so the characters are taken as
  // unsigned char.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isHeader(std::string_view id, std::string_view name) {
  const std::string first = lowered(id);
  // A prefix is enough for the name because idAndName joins further columns to it:
  // "Id,Name,Status" arrives here as "Id" and "Name,Status".
  return (first == "id" || first == "account" || first == "account id" || first == "accountid") &&
         lowered(name).starts_with("name");
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string badIdText(std::string_view id) {
  // The hint is given for too few digits only: 11 digits get it, while 13 digits or an empty id
  // fall through to the general text.
  if (allDigits(id) && id.size() < 12) {
    return fmt::format("account id {} has {} digits, not twelve: a spreadsheet may have dropped its leading zeros "
                       "(keep the id column as text)",
                       quote(id), id.size());
  }
  return fmt::format("account id {} is not twelve digits; a names file has an id and a name on each line",
                     shownField(id));
}

struct NamedAt {
  std::string name;
  std::size_t line = 0;
};

// Takes the file's lines as (id, name) pairs and keeps the wanted ones.
class namesCollector {
 public:
  // Both arguments are kept as references, so the source name and the function have to outlive the
  // collector.
  namesCollector(const std::string& sourceName, const std::function<bool(std::string_view)>& wanted)
      : name_(sourceName), wanted_(wanted) {}

  Status take(std::string id, std::string name, std::size_t line) {
    const bool header = first_ && isHeader(id, name);
    // Cleared before the empty pair is skipped, so an empty first pair also uses up the chance of
    // a header; "Id,Name" after it is refused as a bad id.
    first_ = false;
    if (header || (id.empty() && name.empty())) return {};
    // The id and name are checked before wanted_ is asked, so a malformed line is an error even
    // when its account is not in the run logs.
    if (!isAccountId(id)) return failAtLine(name_, line, badIdText(id));
    if (name.empty()) return failAtLine(name_, line, fmt::format("no name for account {}", id));
    ++ids_;
    if (!wanted_(id)) return {};
    // The name is copied, not moved, because the comparison and the warning below still need it.
    // For an id already present, try_emplace leaves the stored entry as it is.
    auto [found, added] = names_.try_emplace(std::move(id), NamedAt{.name = name, .line = line});
    if (!added && found->second.name != name) {
      warnings_.push_back(atLine(name_, line,
                                 fmt::format("warning: account {} is named {} here and {} on line {}; the name {} "
                                             "of this line is used",
                                             found->first, quote(name), quote(found->second.name),
                                             found->second.line, quote(name))));
    }
    found->second = {.name = std::move(name), .line = line};
    return {};
  }

  NamesRead finish() {
    NamesRead out;
    // ids_ counts valid lines, wanted or not, repeats included. A file with no ids, such as a lone
    // header, therefore gives no warning.
    if (ids_ > 0 && names_.empty()) {
      warnings_.push_back(fmt::format("{}: warning: no account id of the names file occurs in the run logs ({} {} "
                                      "read), so no account is named",
                                      name_, ids_, ids_ == 1 ? "id" : "ids"));
    }
    // Names and warnings are moved out, so finish is to be called once, after the last take.
    for (auto& [id, named] : names_) out.names.emplace(id, std::move(named.name));
    out.warnings = std::move(warnings_);
    return out;
  }

 private:
  const std::string& name_;
  const std::function<bool(std::string_view)>& wanted_;
  bool first_ = true;
  std::size_t ids_ = 0;
  std::map<std::string, NamedAt, std::less<>> names_;
  std::vector<std::string> warnings_;
};

// The first line of the file (up to kFirstLineLookBytes), read off `source`.
Result<std::string> firstBytes(ByteSource& source) {
  std::string head;
  std::array<char, 4096> chunk{};
  // Reading goes by chunks, so the result usually runs past the first line feed. It ends without
  // one if the source ends or the limit is reached first.
  while (head.size() < kFirstLineLookBytes && head.find('\n') == std::string::npos) {
    TV_TRY_ASSIGN(const std::size_t n, source.read(chunk));
    if (n == 0) break;
    head.append(chunk.data(), n);
  }
  return head;
}

Status readTabSeparated(ByteSource& source, const std::string& sourceName, namesCollector& names) {
  LineReader lines(source, sourceName, kMaxNameFieldBytes);
  for (;;) {
    TV_TRY_ASSIGN(std::optional<TextLine> line, lines.next());
    if (!line) return {};
    const std::string& text = line->text;
    const auto tab = text.find('\t');
    std::string id = text.substr(0, tab);
    // A line without a tab gets an empty name, which take refuses unless the id is empty too.
    std::string name = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    TV_TRY(names.take(std::move(id), std::move(name), line->line));
  }
}

// The id and the name of one CSV record: the first field and the rest joined back with commas.
std::pair<std::string, std::string> idAndName(const std::vector<std::string>& fields) {
  std::string joined = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) joined += "," + fields[i];
  // "111111111111,Acme, Inc" has three fields; joined again and cut after 12 + 1 characters, they
  // give "Acme, Inc". With a single field that cut would lie one past the end, where substr
  // throws, so std::min holds it to the length and the name is empty.
  return {fields[0], joined.substr(std::min(joined.size(), fields[0].size() + 1))};
}

Status readCsv(ByteSource& source, const std::string& sourceName, namesCollector& names) {
  CsvReader csv(source, sourceName,
                {.maxFields = kMaxFields, .maxFieldBytes = kMaxNameFieldBytes,
                 .recordHint = "a names file has an id and a name", .lastLineEndOptional = true});
  for (;;) {
    TV_TRY_ASSIGN(std::optional<CsvRecord> record, csv.next());
    if (!record) break;
    auto [id, name] = idAndName(record->fields);
    TV_TRY(names.take(std::move(id), std::move(name), record->line));
  }
  // Input that ends inside a record, such as after an opening quote that is not closed, ends the
  // loop like a normal end, so it has to be asked for here.
  if (auto line = csv.unfinishedRecordLine()) return failAtLine(sourceName, *line, "the last line is incomplete");
  return {};
}

}  // namespace

Result<NamesRead> readAccountNames(ByteSource& source, const std::string& sourceName,
                                   const std::function<bool(std::string_view id)>& wanted) {
  TV_TRY_ASSIGN(std::string head, firstBytes(source));
  // Must come before head is moved into the prefixed source. If head has no line feed, all of it
  // is taken as the first line.
  const bool tabSeparated = head.substr(0, head.find('\n')).find('\t') != std::string::npos;
  const std::unique_ptr<ByteSource> whole = prefixedSource(std::move(head), source);
  namesCollector names(sourceName, wanted);
  TV_TRY(tabSeparated ? readTabSeparated(*whole, sourceName, names) : readCsv(*whole, sourceName, names));
  return names.finish();
}

}  // namespace tv::report
