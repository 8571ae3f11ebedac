/*
 * Builds the Markdown report as one string, section by section: coverage, breakdown table,
 * messages, then unknown types. Text from the report goes through markdownText, which first makes
 * it a single visible line and then escapes markup. Message texts are the exception: they stand
 * unescaped in a code block whose fence is sized to their content. The sections bring their own
 * line feeds, so the blank lines between them depend on how each one ends.
 */
#include "report/formats/markdown_format.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/formats/breakdown_grid.h"
#include "report/formats/coverage_text.h"
#include "report/formats/message_summary.h"
#include "report/formats/visible_text.h"

namespace tv::report {
namespace {

// All of these are ASCII, so escaping byte by byte cannot split a multibyte UTF-8 character.
// Parentheses may stay plain because the square brackets that a link needs are escaped.
constexpr std::string_view kMarkup = "\\`*_[]<>|~&!#";

void appendTableRow(std::string& out, const std::vector<std::string>& cells, bool bold) {
  out += '|';
  for (const std::string& cell : cells) {
    out += ' ';
    // An empty cell stays empty, since bold markers around nothing would show up as four
    // asterisks.
    if (bold && !cell.empty()) out += fmt::format("**{}**", markdownText(cell));
    else out += markdownText(cell);
    out += " |";
  }
  out += '\n';
}

std::string markdownBreakdownTable(const ReportTable& table) {
  const BreakdownGrid grid = breakdownGrid(table, NumberText::Grouped, true);
  std::string out;
  appendTableRow(out, grid.header, false);
  out += '|';
  for (std::size_t column = 0; column < grid.header.size(); ++column) {
    // Key columns come first and align left, the counts after them align right.
    out += column < grid.keyColumns ? " :-- |" : " --: |";
  }
  out += '\n';
  for (const auto& row : grid.rows) appendTableRow(out, row, false);
  appendTableRow(out, grid.totalRow, true);
  return out;
}

// A fence longer than any run of backticks in `content`, so the content cannot close it.
std::string fenceFor(std::string_view content) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : content) {
    // Any other character, a line feed included, ends the run. Content holding three backticks in
    // a row gives a longest run of 3 and so a fence of 4, and content with none gets the minimum
    // of 3.
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

std::string messageList(const Report& report) {
  const MessageData& messages = report.messages;
  if (messages.all == 0) return messageHeading(messages) + "\n";
  std::string out = messageHeading(messages) + "\n\n";
  const auto byKind = messagesByKind(messages.texts);
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (messages.byKind[kind] == 0) continue;
    out += fmt::format("- {}: {}\n", messageKindLabel(static_cast<MessageKind>(kind)), messages.byKind[kind]);
    // The counts exist even when the texts were not kept, and then the kind gets its bullet alone.
    if (byKind[kind].empty()) continue;
    std::string block;
    for (const RunLogMessage* message : byKind[kind]) block += messageWithLine(*message, report.sources, "  ");
    const std::string fence = fenceFor(block);
    // The two spaces keep the block inside its list item. The closing fence starts on its own line
    // because messageWithLine ends each message with a line feed.
    out += fmt::format("\n  {}text\n{}  {}\n\n", fence, block, fence);
  }
  return out;
}

std::string unknownTypeList(const std::vector<UnknownResourceType>& unknownTypes) {
  if (unknownTypes.empty()) return {};
  std::string out = fmt::format("\nResource types added to no category: {}\n\n", unknownTypes.size());
  for (const UnknownResourceType& unknown : unknownTypes) {
    out += fmt::format("- {}: {} in {} {}, the first on {}\n", markdownText(unknown.name), unknown.count,
                       unknown.rows, unknown.rows == 1 ? "record" : "records", markdownText(unknown.firstPlace));
  }
  return out;
}

}  // namespace

std::string markdownText(std::string_view text) {
  std::string out;
  // visibleLine has to run first: it turns a line feed into a backslash and an n, and that
  // backslash is then escaped like any other.
  for (char c : visibleLine(text)) {
    if (kMarkup.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

static std::string coverageList(const Report& report) {
  const std::vector<std::string> lines = coverageLines(report);
  // Relies on coverageLines returning at least one line, the summary, which becomes the paragraph
  // above the list.
  std::string out = markdownText(lines[0]) + "\n";
  if (lines.size() > 1) out += '\n';
  for (std::size_t i = 1; i < lines.size(); ++i) out += "- " + markdownText(lines[i]) + "\n";
  for (const std::string& legend : legendLines(report.table, MarkStyle::Text)) out += "\n" + markdownText(legend) + "\n";
  return out;
}

std::string markdownReport(const Report& report, std::string_view title) {
  std::string out = title.empty() ? std::string() : "# " + markdownText(title) + "\n\n";
  out += coverageList(report);
  out += '\n';
  out += markdownBreakdownTable(report.table);
  out += '\n';
  out += messageList(report);
  out += unknownTypeList(report.unknownTypes);
  return out;
}

}  // namespace tv::report
