#pragma once
// The account filter: drops the accounts named for exclusion and every account that
// DescribeAccount does not show as "ACTIVE" (its State, or the retired Status when State is
// absent), keeping the listing's order and records.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "interfaces/logger.h"
#include "interfaces/organizations_client.h"

namespace tv {

class accountFilter {
 public:
  accountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                std::shared_ptr<tv::Logger> logger, std::vector<std::string> excludeAccounts);

  // The accounts to scan, in the order of OrgAccounts; every skip is told to the run log.
  std::vector<OrgAccount> FilterActiveAccounts();
  // How many accounts FilterActiveAccounts left out because their description failed.
  std::size_t UndescribedAccounts() const { return undescribed_; }

 private:
  bool isExcludedAccount(const std::string& accountId) const;
  bool isAccountActive(const std::string& accountId);

  std::vector<OrgAccount> OrgAccounts;
  std::shared_ptr<OrganizationsClient> OrgClient;
  std::shared_ptr<tv::Logger> Logger;
  std::vector<std::string> ExcludeAccounts;
  std::size_t undescribed_ = 0;
};

accountFilter NewAccountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                               std::shared_ptr<Logger> logger, std::vector<std::string> excludeAccounts);

}  // namespace tv
