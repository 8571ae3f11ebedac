#pragma once
// The account filter: drops the accounts named for exclusion and every account that
// DescribeAccount does not show as "ACTIVE" (its State, or the retired Status when State is
// absent), keeping the listing's order and records.
//
// The descriptions are asked for side by side, a few at a time (Organizations is one endpoint for
// the whole organization, with low request quotas); the run log tells each account's outcome in
// the listing's order all the same.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "interfaces/logger.h"
#include "interfaces/organizations_client.h"

namespace tv {

inline constexpr std::size_t kDescriptionsInFlight = 4;

// What became of one listed account.
enum class AccountOutcome { Kept, Excluded, Suspended, DescriptionFailed };

class accountFilter {
 public:
  accountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                std::shared_ptr<tv::Logger> logger, std::vector<std::string> excludeAccounts);

  // The accounts to scan, in the order of OrgAccounts; every skip is told to the run log.
  std::vector<OrgAccount> FilterActiveAccounts();
  // The outcome of each account of OrgAccounts, in its order, once FilterActiveAccounts has run.
  const std::vector<AccountOutcome>& Outcomes() const { return outcomes_; }
  // The state of each account of OrgAccounts as the filter decided it, in the same order: the
  // described State (or the retired Status where State is absent); for an excluded account, which
  // is not described, the listed one; empty when the description failed or told none.
  const std::vector<std::string>& States() const { return states_; }

 private:
  using Description = Result<aws::organizations::DescribeAccountResponse>;

  bool isExcludedAccount(const std::string& accountId) const;
  // The description of every account not excluded, by position in OrgAccounts.
  std::vector<std::optional<Description>> describeAll() const;
  AccountOutcome outcomeOf(const std::string& accountId, const std::optional<Description>& description) const;

  std::vector<OrgAccount> OrgAccounts;
  std::shared_ptr<OrganizationsClient> OrgClient;
  std::shared_ptr<tv::Logger> Logger;
  std::vector<std::string> ExcludeAccounts;
  std::vector<AccountOutcome> outcomes_;
  std::vector<std::string> states_;
};

accountFilter NewAccountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                               std::shared_ptr<Logger> logger, std::vector<std::string> excludeAccounts);

}  // namespace tv
