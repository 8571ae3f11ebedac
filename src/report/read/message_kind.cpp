/*
 * Sorts a message into its kind by comparing its wording with one table, which also supplies the
 * labels. Two kinds have no opening of their own besides Other: one is found by a phrase inside
 * the text, the other is never returned from here.
 */
#include "report/read/message_kind.h"

#include <array>

namespace tv::report {
namespace {

struct KnownMessage {
  MessageKind kind;
  std::string_view label;
  std::string_view opening;  // how the scan begins a message of this kind; empty for none
};

constexpr std::string_view kOrganizationPermissions =
    "\n\nTo scan an organization, the provided credentials must have the following permissions:\n";

// The rows must stand in the order of MessageKind, because messageKindLabel() uses the kind's
// value as the row number.
constexpr std::array<KnownMessage, kMessageKindCount> kKinds{{
    {MessageKind::Interrupted, "Scan interrupted", kInterruptedMessage},
    {MessageKind::ExcludedAccount, "Skipped accounts (excluded)", "Skipping excluded account: "},
    {MessageKind::SuspendedAccount, "Skipped accounts (suspended)", "Skipping suspended account: "},
    {MessageKind::UndescribedAccount, "Accounts not described", "Failed to describe account "},
    {MessageKind::SkippedUndescribedAccount, "Skipped accounts (not described)", ""},
    {MessageKind::OrganizationNotListed, "Organization not listed", ""},
    {MessageKind::ConfigurationNotLoaded, "AWS configuration not loaded", "Failed to load AWS config: "},
    {MessageKind::RegionsNotListed, "Regions not listed", "Failed to describe regions: "},
    {MessageKind::FailedCredentials, "Failed credentials", "Failed to get credentials for account "},
    {MessageKind::FailedSession, "Failed sessions", "Failed to initialize AWS session: "},
    {MessageKind::FailedCount, "Failed counts", "Failed to count "},
    {MessageKind::Other, "Other messages", ""},
}};

}  // namespace

MessageKind classifyMessage(std::string_view text) {
  // Searched for anywhere in the text, since different sentences may come before this paragraph.
  if (text.find(kOrganizationPermissions) != std::string_view::npos) return MessageKind::OrganizationNotListed;
  for (const KnownMessage& known : kKinds) {
    // Every text starts with an empty string, so without the first test the first row lacking an
    // opening would claim each message not matched before it.
    if (!known.opening.empty() && text.starts_with(known.opening)) return known.kind;
  }
  return MessageKind::Other;
}

std::string_view messageKindLabel(MessageKind kind) { return kKinds[static_cast<std::size_t>(kind)].label; }

}  // namespace tv::report
