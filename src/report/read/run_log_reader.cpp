/*
 * Reads one run log into the shared contents. CSV records are handed on one at a time: a single
 * field is a message, which is classified and may note a failure in the estate, and four fields
 * are a count, which is checked and then added. Two tallies, of records taken and of those
 * recognised as the scan's, decide whether an error or the end of input is reported as "not a run
 * log". Logs read into the same contents share its estate, so repeated counts are noticed across
 * them.
 */
#include "report/read/run_log_reader.h"

#include <charconv>

#include "report/read/csv_reader.h"
#include "report/read/failure_message.h"
#include "report/read/field_bounds.h"
#include "report/read/input_position.h"
#include "utils/quote.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

constexpr std::string_view kRecordShape = "a run log record has 1 (a message) or 4 (account, region, resource type, count)";

// A count is a whole number written in decimal digits alone, as the scan writes it.
Result<std::int64_t> parseCount(std::string_view text) {
  // std::from_chars alone would accept a minus sign and stop quietly at the first other character;
  // this test refuses "-5", "1.0" and "" beforehand.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return failf("count {} is not a whole number", quote(text));
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With digits alone left, the failure to expect is overflow: 9223372036854775807 is taken,
  // 9223372036854775808 is too large.
  if (error != std::errc() || end != text.data() + text.size()) return failf("count {} is too large", text);
  return value;
}

class runLogReader {
 public:
  // Registers the log with the estate at once, so its index is ready for the first record's place.
  // The name is kept by reference and must outlive the reader.
  runLogReader(const std::string& sourceName, RunLogContents& contents, bool keepMessageTexts)
      : name_(sourceName), contents_(contents), keepTexts_(keepMessageTexts),
        source_(contents.estate.addSource(sourceName)) {}

  Status take(CsvRecord record) {
    switch (record.fields.size()) {
      case 1: takeMessage(record); return {};
      case 4: return takeCount(record);
      default:
        return failAtLine(name_, record.line,
                          fmt::format("{}a record of {} fields; {}", notYet(), record.fields.size(), kRecordShape));
    }
  }

  // The error of a record that the CSV reader refused: said to be no run log when nothing before
  // it was one.
  Error refused(const Error& error) const {
    if (recognised_ > 0) return error;
    const std::string& text = error.text();
    const std::string prefix = name_ + ":";
    // The search starts after the name, which may itself hold ": ". "a.csv:3: bad quote" becomes
    // "a.csv:3: not a run log: bad quote"; a text without this shape is passed on unchanged.
    const auto colon = text.find(": ", prefix.size());
    if (!text.starts_with(prefix) || colon == std::string::npos) return error;
    return Error(text.substr(0, colon + 2) + "not a run log: " + text.substr(colon + 2));
  }

  Status finish(std::optional<std::size_t> unfinishedLine) {
    if (unfinishedLine && *unfinishedLine == 1) {
      return failAtLine(name_, 1, "the only record is incomplete (the run was cut short?); no record was read");
    }
    if (unfinishedLine) {
      contents_.warnings.push_back(atLine(
          name_, *unfinishedLine,
          fmt::format("warning: the last record is incomplete (the run was cut short?); read up to line {}",
                      *unfinishedLine - 1)));
    }
    if (records_ == 0) {
      return failf("{}: no run-log record: the {} is empty (a scan that ended early leaves an empty run log)", name_,
                   name_ == "standard input" ? "input" : "file");
    }
    // Records were read, but each was a message of no known kind, as with a one-column file from
    // elsewhere.
    if (recognised_ == 0) {
      return failf("{}: no run-log record: not a run log of aws-tallyvane ({} {}, none of them a count or a message "
                   "of the scan)",
                   name_, records_, records_ == 1 ? "record" : "records");
    }
    return {};
  }

 private:
  std::string notYet() const { return recognised_ == 0 ? "not a run log: " : ""; }

  void takeMessage(CsvRecord& record) {
    ++records_;
    std::string& text = record.fields[0];
    const MessageKind kind = kindOf(text);
    if (kind != MessageKind::Other) ++recognised_;
    const RecordPlace place{.source = source_, .line = record.line};
    // Must come before the text is moved into the kept messages below, since the failure subjects
    // are views into it.
    noteFailure(kind, text, place);
    MessageData& messages = contents_.messages;
    ++messages.byKind[static_cast<std::size_t>(kind)];
    ++messages.all;
    if (keepTexts_) messages.texts.push_back({.place = place, .text = std::move(text), .kind = kind});
  }

  // The scan skips an account it could not describe with the words it uses for a suspended one.
  MessageKind kindOf(std::string_view text) const {
    const MessageKind kind = classifyMessage(text);
    if (kind != MessageKind::SuspendedAccount) return kind;
    const auto subject = skippedAccountSubject(text);
    // Depends on order: the failed description has to be read before the skip, or the skip is
    // taken for a suspension. The estate is shared, so a description that failed in an earlier log
    // counts as well.
    return subject && contents_.estate.isUndescribed(subject->account) ? MessageKind::SkippedUndescribedAccount : kind;
  }

  void noteFailure(MessageKind kind, std::string_view text, RecordPlace place) {
    Estate& estate = contents_.estate;
    switch (kind) {
      case MessageKind::FailedCount:
        // A message whose names cannot be read back leaves the estate untouched but is still
        // tallied under its kind.
        if (auto subject = failedCountSubject(text)) estate.addFailedCount(subject->account, subject->region, subject->type, place);
        break;
      case MessageKind::FailedCredentials:
        if (auto subject = failedCredentialsSubject(text)) estate.addFailedPair(subject->account, subject->region);
        break;
      case MessageKind::UndescribedAccount:
        if (auto subject = undescribedAccountSubject(text)) estate.addUndescribedAccount(subject->account);
        break;
      case MessageKind::OrganizationNotListed:
        // The first such message stands; later ones do not replace it.
        if (contents_.organizationNotListed.empty()) {
          contents_.organizationNotListed = std::string(text.substr(0, text.find('\n')));
        }
        break;
      default: break;
    }
  }

  Status takeCount(const CsvRecord& record) {
    Result<std::int64_t> count = parseCount(record.fields[3]);
    if (!count) return failAtLine(name_, record.line, notYet() + count.error().text());
    // Both checks precede addCount(), so a malformed record adds no text to the estate's tables.
    if (std::optional<std::string> bad = misshapenKey(record)) return failAtLine(name_, record.line, notYet() + *bad);
    ++records_;
    ++recognised_;
    const std::string& type = record.fields[2];
    Estate& estate = contents_.estate;
    TV_TRY(estate.addCount(record.fields[0], record.fields[1], type, *count, {.source = source_, .line = record.line}));
    // The lookup cannot come back empty, because addCount() has just interned the type. insert()
    // reports true only the first time, which limits the warning to one per type across the logs
    // sharing these contents.
    if (totalForResourceType(type) == nullptr && contents_.unknownTypesSeen.insert(*estate.types().find(type)).second) {
      contents_.warnings.push_back(atLine(
          name_, record.line,
          fmt::format("warning: unknown resource type {}: its counts are listed apart and added to no category",
                      quote(type))));
    }
    return {};
  }

  static std::optional<std::string> misshapenKey(const CsvRecord& record) {
    const std::string& account = record.fields[0];
    const std::string& region = record.fields[1];
    const std::string& type = record.fields[2];
    if (!isAccountId(account)) return fmt::format("account id {} is not twelve digits", shownField(account));
    if (region.empty() || region.size() > kMaxRegionBytes) {
      return fmt::format("region {} is not 1 to {} bytes long", shownField(region), kMaxRegionBytes);
    }
    if (type.empty() || type.size() > kMaxResourceTypeBytes) {
      return fmt::format("resource type {} is not 1 to {} bytes long", shownField(type), kMaxResourceTypeBytes);
    }
    return std::nullopt;
  }

  const std::string& name_;
  RunLogContents& contents_;
  bool keepTexts_;
  std::uint32_t source_;
  // Counts the messages and the well-formed count records; `recognised_` leaves out messages of
  // kind Other.
  std::size_t records_ = 0;
  std::size_t recognised_ = 0;
};

}  // namespace

Status readRunLog(ByteSource& source, const std::string& sourceName, RunLogContents& contents, bool keepMessageTexts) {
  CsvReader csv(source, sourceName, {.maxFields = 4, .maxFieldBytes = kMaxFieldBytes, .recordHint = kRecordShape});
  runLogReader reader(sourceName, contents, keepMessageTexts);
  contents.messages.textsKept = keepMessageTexts;
  for (;;) {
    Result<std::optional<CsvRecord>> record = csv.next();
    // Two layers are told apart: a failed result is a refused record or read error, while a result
    // holding nothing is the end of the log.
    if (!record) return std::unexpected(reader.refused(record.error()));
    if (!*record) break;
    TV_TRY(reader.take(std::move(**record)));
  }
  return reader.finish(csv.unfinishedRecordLine());
}

}  // namespace tv::report
