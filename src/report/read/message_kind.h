#pragma once
// The kinds of the run log's messages (its one-field records), told apart by the scan's wording.

#include <string_view>

namespace tv::report {

// In the order the report lists them.
enum class MessageKind {
  Interrupted,
  ExcludedAccount,
  SuspendedAccount,
  UndescribedAccount,
  SkippedUndescribedAccount,  // the scan's "Skipping suspended account" after a failed description
  OrganizationNotListed,
  ConfigurationNotLoaded,
  RegionsNotListed,
  FailedCredentials,
  FailedSession,
  FailedCount,
  Other,
};

inline constexpr int kMessageKindCount = static_cast<int>(MessageKind::Other) + 1;

// The kind by the wording alone: the skip after a failed description reads as a suspension
// (the run log reader tells the two apart).
MessageKind classifyMessage(std::string_view text);

// The message an interrupted scan appends to its run log.
inline constexpr std::string_view kInterruptedMessage = "Scan interrupted: the run log is incomplete";

// What the report calls the messages of a kind, as in "Failed counts".
std::string_view messageKindLabel(MessageKind kind);

}  // namespace tv::report
