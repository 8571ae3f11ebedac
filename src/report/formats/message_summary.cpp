/*
 * Writes the message summary as plain text: a heading, the count of each kind that occurred with
 * its kept messages below, then the resource types in no category. Messages are grouped by kind
 * through pointers into the report, so the report has to outlive the groups. Message text is made
 * visible before it is split into lines.
 */
#include "report/formats/message_summary.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/formats/visible_text.h"

namespace tv::report {

std::string messageWithLine(const RunLogMessage& message, const std::vector<std::string>& sources,
                            std::string_view indent) {
  const std::string opening = fmt::format("{}{}: ", indent, placeName(sources, message.place));
  const std::string continuation(opening.size(), ' ');
  std::string out = opening;
  const std::string text = visibleText(message.text);
  // A view into `text`, which therefore has to stay alive and unchanged until the loop ends.
  std::string_view rest = text;
  while (rest.ends_with('\n')) rest.remove_suffix(1);
  // The text "a\n\nb" gives three lines: "a" after the opening, an empty one without trailing
  // spaces, and "b" under "a". An empty text still yields one line with the opening alone.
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

std::string kindCounts(const Report& report) {
  const MessageData& messages = report.messages;
  const auto texts = messagesByKind(messages.texts);
  std::size_t width = 0;
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    // The extra 1 is for the colon, which is padded together with the label. Kinds without
    // messages are not printed and so do not widen the column.
    if (messages.byKind[kind] > 0) width = std::max(width, messageKindLabel(static_cast<MessageKind>(kind)).size() + 1);
  }
  std::string out;
  for (int kind = 0; kind < kMessageKindCount; ++kind) {
    if (messages.byKind[kind] == 0) continue;
    const std::string label = fmt::format("{}:", messageKindLabel(static_cast<MessageKind>(kind)));
    out += fmt::format("  {:<{}} {}\n", label, width, messages.byKind[kind]);
    for (const RunLogMessage* message : texts[kind]) out += messageWithLine(*message, report.sources, "    ");
  }
  return out;
}

std::string unknownTypesText(const std::vector<UnknownResourceType>& unknownTypes) {
  if (unknownTypes.empty()) return {};
  std::string out = fmt::format("\nResource types added to no category: {}\n", unknownTypes.size());
  for (const UnknownResourceType& unknown : unknownTypes) {
    out += fmt::format("  {}: {} in {} {}, the first on {}\n", visibleLine(unknown.name), unknown.count, unknown.rows,
                       unknown.rows == 1 ? "record" : "records", unknown.firstPlace);
  }
  return out;
}

}  // namespace

std::array<std::vector<const RunLogMessage*>, kMessageKindCount> messagesByKind(const std::vector<RunLogMessage>& messages) {
  std::array<std::vector<const RunLogMessage*>, kMessageKindCount> byKind;
  // The kind serves as the index, so its value must be below kMessageKindCount. The pointers hold
  // only while `messages` is neither changed nor destroyed.
  for (const RunLogMessage& message : messages) byKind[static_cast<std::size_t>(message.kind)].push_back(&message);
  return byKind;
}

std::string messageHeading(const MessageData& messages) {
  if (messages.all == 0) return "Run log messages: none";
  return fmt::format("Run log messages: {}{}", messages.all, messages.textsKept ? "" : " (-v lists each)");
}

std::string messageSummaryText(const Report& report) {
  std::string out = messageHeading(report.messages) + "\n";
  if (report.messages.all > 0) out += kindCounts(report);
  return out + unknownTypesText(report.unknownTypes);
}

}  // namespace tv::report
