#pragma once
// The kinds of the run log's messages (its one-field records), told apart by the scan's wording.

#include <string_view>

namespace tv::report {

// In the order the report lists them.
enum class MessageKind {
  ExcludedAccount,
  SuspendedAccount,
  UndescribedAccount,
  OrganizationNotListed,
  ConfigurationNotLoaded,
  RegionsNotListed,
  FailedCredentials,
  FailedSession,
  FailedCount,
  Other,
};

inline constexpr int kMessageKindCount = static_cast<int>(MessageKind::Other) + 1;

MessageKind classifyMessage(std::string_view text);

// What the report calls the messages of a kind, as in "Failed counts".
std::string_view messageKindLabel(MessageKind kind);

}  // namespace tv::report
