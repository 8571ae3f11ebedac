#include "utils/account_filter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tv {

namespace {

// Organizations answers State today; Status, which it replaced, only where State is absent.
bool isActiveAccount(const aws::organizations::Account& account) {
  const std::optional<std::string>& state = account.State ? account.State : account.Status;
  return state == "ACTIVE";
}

}  // namespace

accountFilter::accountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                             std::shared_ptr<tv::Logger> logger, std::vector<std::string> excludeAccounts)
    : OrgAccounts(std::move(orgAccounts)),
      OrgClient(std::move(orgClient)),
      Logger(std::move(logger)),
      ExcludeAccounts(std::move(excludeAccounts)) {}

std::vector<OrgAccount> accountFilter::FilterActiveAccounts() {
  std::vector<OrgAccount> kept;
  for (const OrgAccount& account : OrgAccounts) {
    const std::string id = account.Id.value_or("");
    if (isExcludedAccount(id)) {
      (void)Logger->Logf("Skipping excluded account: {}", id);
      continue;
    }
    if (isAccountActive(id)) {
      kept.push_back(account);
    } else {
      (void)Logger->Logf("Skipping suspended account: {}", id);
    }
  }
  return kept;
}

bool accountFilter::isExcludedAccount(const std::string& accountId) const {
  return std::ranges::find(ExcludeAccounts, accountId) != ExcludeAccounts.end();
}

bool accountFilter::isAccountActive(const std::string& accountId) {
  auto described = OrgClient->DescribeAccount(aws::organizations::DescribeAccountRequest{accountId});
  if (!described) {
    (void)Logger->Logf("Failed to describe account {}: {}", accountId, described.error());
    ++undescribed_;
    return false;
  }
  return described->Account && isActiveAccount(*described->Account);
}

accountFilter NewAccountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                               std::shared_ptr<Logger> logger, std::vector<std::string> excludeAccounts) {
  return accountFilter(std::move(orgAccounts), std::move(orgClient), std::move(logger), std::move(excludeAccounts));
}

}  // namespace tv
