/*
 * Writes a report as one indented JSON document whose keys stay in the order they were added.
 * Small helpers each turn one part of the report into a JSON value, and jsonReport puts them
 * together. Rows that stand for themselves become entries of "rows", while a row with a fold count
 * goes to "other", which is null when there is none.
 */
#include "report/formats/json_format.h"

#include <nlohmann/json.hpp>

#include "report/formats/breakdown_grid.h"
#include "report/formats/coverage_text.h"
#include "report/formats/type_label.h"

namespace tv::report {
namespace {

using Json = nlohmann::ordered_json;

Json countsObject(const CoverageCounts& counts) {
  return Json{{"complete", counts.complete}, {"partial", counts.partial}, {"none", counts.none}};
}

Json coverageObject(const CoverageSummary& coverage) {
  Json byType = Json::object();
  for (const FailedTypeCount& type : coverage.failedByType) byType[type.resourceType] = type.failed;
  return Json{{"complete", coverage.complete()},
              {"accounts", countsObject(coverage.accounts)},
              {"pairs", countsObject(coverage.pairs)},
              {"failedCounts", coverage.failedCounts},
              {"failedByType", std::move(byType)},
              {"organizationNotListed",
               coverage.organizationNotListed.empty() ? Json(nullptr) : Json(coverage.organizationNotListed)},
              {"otherFailures", coverage.otherFailures},
              {"interrupted", coverage.interrupted}};
}

// Added to the coverage when an accounts file was read.
Json accountsFileObject(const AccountsFileCoverage& accounts) {
  return Json{{"notActive", Json{{"suspended", accounts.suspended}, {"closing", accounts.closing}, {"other", accounts.otherInactive}}},
              {"withoutEntry", accounts.withoutEntry}};
}

// Same order as rowObject reads row.key, though "type" is one name here and two keys there.
std::vector<std::string> dimensionNames(const Dimensions& dimensions) {
  std::vector<std::string> names;
  if (dimensions.account) names.emplace_back("account");
  if (dimensions.ou) names.emplace_back("ou");
  if (dimensions.region) names.emplace_back("region");
  if (dimensions.type) names.emplace_back("type");
  return names;
}

// The counts of a row: "counts" ("bytes" with -measure capacity), "total" and "incomplete".
void addCounts(Json& object, const ReportTable& table, const ReportRow& row) {
  Json counts = Json::object();
  Json incomplete = Json::array();
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    // null and 0 differ: null means the category does not apply to the row, 0 that it does and
    // nothing was counted.
    counts[table.valueHeaders[i]] = row.cells[i].applicable ? Json(row.cells[i].count) : Json(nullptr);
    if (row.cells[i].incomplete) incomplete.push_back(table.valueHeaders[i]);
  }
  object[table.measure == Measure::Capacity ? "bytes" : "counts"] = std::move(counts);
  object["total"] = row.total.count;
  object["incomplete"] = std::move(incomplete);
}

// `key` walks row.key, which holds entries for the grouped dimensions alone and in this fixed
// order. By account and type it is {account, type, category}, and `key` ends at 3. Reading a
// dimension out of turn would shift each later one.
Json rowObject(const ReportTable& table, const ReportRow& row) {
  Json object = Json::object();
  std::size_t key = 0;
  if (table.dimensions.account) {
    object["account"] = row.key[key++];
    // Written as null for a row without a name, so the rows of one report have the same keys.
    if (table.names) object["name"] = row.name.empty() ? Json(nullptr) : Json(row.name);
    if (table.ouPaths) object["ouPath"] = row.ouPath ? Json(*row.ouPath) : Json(nullptr);
  }
  if (table.dimensions.ou) object["ou"] = row.key[key++];
  if (table.dimensions.region) object["region"] = row.key[key++];
  if (table.dimensions.type) {
    // `key` is not advanced here, as the next line looks up the same type.
    object["type"] = row.key[key];
    object["counted"] = resourceTypeCounted(row.key[key++]);
    object["category"] = row.key[key++];
  }
  addCounts(object, table, row);
  object["coverage"] = coverageName(row.coverage);
  return object;
}

Json messagesObject(const Report& report) {
  const MessageData& messages = report.messages;
  Json byKind = Json::object();
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    // A kind without messages has no key, so a reader has to take an absent kind as 0.
    if (messages.byKind[kind] > 0) byKind[std::string(messageKindLabel(static_cast<MessageKind>(kind)))] = messages.byKind[kind];
  }
  Json object{{"all", messages.all}, {"byKind", std::move(byKind)}};
  // An absent "texts" means they were not kept; an empty array means there were none.
  if (messages.textsKept) {
    Json texts = Json::array();
    for (const RunLogMessage& message : messages.texts) {
      texts.push_back(Json{{"kind", messageKindLabel(message.kind)},
                           {"source", report.sources[message.place.source]},
                           {"line", message.place.line},
                           {"text", message.text}});
    }
    object["texts"] = std::move(texts);
  }
  return object;
}

// Invalid UTF-8 in log text becomes U+FFFD; with the default handler dump would throw and no
// report would come out.
std::string dumped(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

// `text` with every line after the first indented by `indent`.
std::string indented(const std::string& text, std::string_view indent) {
  // dump writes a line break inside a string as an escape, so each newline met here is layout, and
  // adding spaces after it leaves the values unchanged.
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace

std::string jsonReport(const Report& report) {
  const ReportTable& table = report.table;
  Json document = Json::object();
  document["sources"] = report.sources;
  if (table.measure == Measure::Capacity) document["measure"] = "capacity";
  document["by"] = dimensionNames(table.dimensions);
  document["columns"] = table.valueHeaders;
  document["coverage"] = coverageObject(report.coverage);
  if (table.measure == Measure::Capacity) {
    Json sizesByType = Json::object();
    for (const FailedTypeCount& type : report.coverage.failedSizesByType) sizesByType[type.resourceType] = type.failed;
    // Added to the coverage object stored above, so it has to follow that assignment, which would
    // replace it.
    document["coverage"]["failedSizes"] = report.coverage.failedSizes;
    document["coverage"]["failedSizesByType"] = std::move(sizesByType);
  }
  if (report.coverage.accountsFile.read) document["coverage"]["accountsFile"] = accountsFileObject(report.coverage.accountsFile);
  Json legend = Json::array();
  for (const std::string& line : legendLines(table, MarkStyle::Json)) legend.push_back(line);
  document["legend"] = std::move(legend);
  document["rows"] = nullptr;
  Json other(nullptr);
  for (const ReportRow& row : table.rows) {
    if (row.folded == 0) continue;
    other = Json{{"rows", row.folded}};
    addCounts(other, table, row);
    other["coverage"] = coverageName(row.coverage);
  }
  document["other"] = std::move(other);
  Json total = Json::object();
  addCounts(total, table, table.total);
  document["total"] = std::move(total);
  document["messages"] = messagesObject(report);
  Json unknown = Json::array();
  for (const UnknownResourceType& type : report.unknownTypes) {
    unknown.push_back(Json{{"name", type.name}, {"count", type.count}, {"records", type.rows}, {"first", type.firstPlace}});
  }
  document["unknownTypes"] = std::move(unknown);

  // The document is written with "rows" as null, and the rows go in its place one by one: neither a
  // tree of every row nor a second copy of the text is held.
  const std::string frame = dumped(document) + "\n";
  // Matches the top-level key alone: two spaces before the quote is the first level of dump's
  // indent, so "rows" inside "other", four spaces deep, does not match, nor can a string value,
  // whose line breaks are escaped. Changing the indent in dumped means changing this text too.
  constexpr std::string_view kRowsPlace = "\n  \"rows\": null";
  const std::size_t place = frame.find(kRowsPlace);
  std::string out(frame, 0, place);
  out += "\n  \"rows\": ";
  bool first = true;
  for (const ReportRow& row : table.rows) {
    if (row.folded != 0) continue;
    out += first ? "[\n    " : ",\n    ";
    out += indented(dumped(rowObject(table, row)), "    ");
    first = false;
  }
  // Without rows no bracket has been opened yet, so the empty array is written whole.
  out += first ? "[]" : "\n  ]";
  // Goes on right after the null, with the comma that leads to "other".
  out.append(frame, place + kRowsPlace.size());
  return out;
}

}  // namespace tv::report
