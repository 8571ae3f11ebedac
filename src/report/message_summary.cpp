/*
 * Turns the messages and unknown resource types of a run log into plain text. messageSummaryText
 * groups the messages with messagesByKind, has kindCounts write one aligned line per kind that
 * occurs, and appends the unknown types. When verbose, messageWithLine writes each message below
 * the count of its kind. The groups hold pointers into the contents, so they are usable only while
 * the message vector stays alive and unchanged.
 */
#include "report/message_summary.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/visible_text.h"

namespace tv::report {

std::string messageWithLine(const RunLogMessage& message, std::string_view indent) {
  const std::string opening = fmt::format("{}line {}: ", indent, message.line);
  const std::string continuation(opening.size(), ' ');
  std::string out = opening;
  const std::string text = visibleText(message.text);
  std::string_view rest = text;
  while (rest.ends_with('\n')) rest.remove_suffix(1);
  // The body runs at least once, so an empty text still gives its opening and a line feed. Empty
  // lines inside a text get no padding, which keeps trailing spaces out of the output.
  for (bool first = true;; first = false) {
    const auto lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    if (!first && !line.empty()) out += continuation;
    out += line;
    out += '\n';
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return out;
}

namespace {

std::string kindCounts(const std::array<std::vector<const RunLogMessage*>, kMessageKindCount>& byKind, bool verbose) {
  // Only kinds that will be printed count towards the width; the extra 1 is for the colon added to
  // the label below.
  std::size_t width = 0;
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (!byKind[kind].empty()) width = std::max(width, messageKindLabel(static_cast<MessageKind>(kind)).size() + 1);
  }
  std::string out;
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (byKind[kind].empty()) continue;
    const std::string label = fmt::format("{}:", messageKindLabel(static_cast<MessageKind>(kind)));
    out += fmt::format("  {:<{}} {}\n", label, width, byKind[kind].size());
    if (!verbose) continue;
    for (const RunLogMessage* message : byKind[kind]) out += messageWithLine(*message, "    ");
  }
  return out;
}

std::string unknownTypesText(const std::vector<UnknownResourceType>& unknownTypes) {
  if (unknownTypes.empty()) return {};
  // The leading line feed sets this part off from the message counts with a blank line.
  std::string out = fmt::format("\nResource types added to no category: {}\n", unknownTypes.size());
  for (const UnknownResourceType& unknown : unknownTypes) {
    out += fmt::format("  {}: {} in {} {}, the first on line {}\n", visibleLine(unknown.name), unknown.count, unknown.rows,
                       unknown.rows == 1 ? "record" : "records", unknown.firstLine);
  }
  return out;
}

}  // namespace

std::array<std::vector<const RunLogMessage*>, kMessageKindCount> messagesByKind(const std::vector<RunLogMessage>& messages) {
  std::array<std::vector<const RunLogMessage*>, kMessageKindCount> byKind;
  // The kind serves directly as the array index, so its values have to run from 0 to
  // kMessageKindCount - 1.
  for (const RunLogMessage& message : messages) byKind[static_cast<std::size_t>(message.kind)].push_back(&message);
  return byKind;
}

std::string messageSummaryText(const RunLogContents& contents, bool verbose) {
  std::string out;
  if (contents.messages.empty()) {
    out = "Run log messages: none\n";
  } else {
    out = fmt::format("Run log messages: {}{}\n", contents.messages.size(), verbose ? "" : " (-v lists each)");
    out += kindCounts(messagesByKind(contents.messages), verbose);
  }
  return out + unknownTypesText(contents.unknownTypes);
}

}  // namespace tv::report
