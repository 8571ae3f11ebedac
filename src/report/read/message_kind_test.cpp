/*
 * Checks classifyMessage() against a table of sample texts paired with the kind expected for each,
 * covering both recognised wordings and near misses.
 */
#include "report/read/message_kind.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

// The near misses show that matching is exact: "Failed to counter" lacks the blank after "count",
// and "skipping" in lower case is not the scan's opening. Accounts written as "1" still get their
// kind, because ids are not checked at this stage.
TEST(MessageKindTest, TellsTheScansMessagesApart) {
  const struct {
    std::string_view text;
    MessageKind kind;
  } cases[] = {
      {"Scan interrupted: the run log is incomplete", MessageKind::Interrupted},
      {"Skipping excluded account: 111111111111", MessageKind::ExcludedAccount},
      {"Skipping suspended account: 111111111111", MessageKind::SuspendedAccount},
      {"Failed to describe account 111111111111: api error AccessDenied", MessageKind::UndescribedAccount},
      {"Unable to list accounts in the organization.\n\nTo scan an organization, the provided credentials must have "
       "the following permissions:\n  - organizations:ListAccounts\n",
       MessageKind::OrganizationNotListed},
      {"Unable to determine whether the given account belongs to an organization.\n\nTo scan an organization, the "
       "provided credentials must have the following permissions:\n  - organizations:ListAccounts\n",
       MessageKind::OrganizationNotListed},
      {"Failed to load AWS config: no region", MessageKind::ConfigurationNotLoaded},
      {"Failed to describe regions: api error UnauthorizedOperation", MessageKind::RegionsNotListed},
      {"Failed to get credentials for account 1 in region r: api error AccessDenied", MessageKind::FailedCredentials},
      {"Failed to initialize AWS session: bad profile", MessageKind::FailedSession},
      {"Failed to count AWS::EC2::Volume in account 1, region r: api error", MessageKind::FailedCount},
      {"Failed to counter", MessageKind::Other},
      {"skipping excluded account: 1", MessageKind::Other},
      {"", MessageKind::Other},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed text tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(classifyMessage(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace tv::report
