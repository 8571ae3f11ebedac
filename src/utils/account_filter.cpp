/*
 * Sorts the listed accounts into kept and skipped by asking the Organizations client about those
 * not excluded. FilterActiveAccounts first has describeAll collect the answers, on several
 * threads, into a vector that matches OrgAccounts position by position. It then walks that vector
 * on the calling thread to decide the outcomes, write the log and fill outcomes_ and states_. An
 * empty optional in the vector means excluded, and one holding an error means the description
 * failed.
 */
#include "utils/account_filter.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tv {

namespace {

// Organizations answers State today; Status, which it replaced, only where State is absent.
std::string stateOf(const aws::organizations::Account& account) {
  // A State that is present but empty still wins: State "" with Status "ACTIVE" gives "", so the
  // account is not active.
  return account.State ? *account.State : account.Status.value_or("");
}

bool isActiveAccount(const aws::organizations::Account& account) { return stateOf(account) == "ACTIVE"; }

// An excluded account is not described: the listing's word is all there is.
template <typename Description>
std::string decidedState(const OrgAccount& listed, const std::optional<Description>& description) {
  if (!description) return stateOf(listed);
  if (!*description || !(*description)->Account) return "";
  return stateOf(*(*description)->Account);
}

}  // namespace

accountFilter::accountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                             std::shared_ptr<tv::Logger> logger, std::vector<std::string> excludeAccounts)
    : OrgAccounts(std::move(orgAccounts)),
      OrgClient(std::move(orgClient)),
      Logger(std::move(logger)),
      ExcludeAccounts(std::move(excludeAccounts)) {}

std::vector<OrgAccount> accountFilter::FilterActiveAccounts() {
  const std::vector<std::optional<Description>> descriptions = describeAll();
  std::vector<OrgAccount> kept;
  // Both vectors are rebuilt on each run, so a second call replaces the earlier results and does
  // not append to them.
  outcomes_.clear();
  states_.clear();
  for (std::size_t position = 0; position < OrgAccounts.size(); ++position) {
    const OrgAccount& account = OrgAccounts[position];
    const AccountOutcome outcome = outcomeOf(account.Id.value_or(""), descriptions[position]);
    outcomes_.push_back(outcome);
    states_.push_back(decidedState(account, descriptions[position]));
    if (outcome == AccountOutcome::Kept) kept.push_back(account);
  }
  return kept;
}

bool accountFilter::isExcludedAccount(const std::string& accountId) const {
  return std::ranges::find(ExcludeAccounts, accountId) != ExcludeAccounts.end();
}

std::vector<std::optional<accountFilter::Description>> accountFilter::describeAll() const {
  std::vector<std::optional<Description>> descriptions(OrgAccounts.size());
  std::atomic<std::size_t> next = 0;
  auto describeNext = [&] {
    // Each increment hands out a different position and the vector keeps its size, so no two
    // threads write the same element and the writes need no lock.
    for (std::size_t position = next++; position < OrgAccounts.size(); position = next++) {
      const std::string id = OrgAccounts[position].Id.value_or("");
      // The element stays empty, which decidedState and outcomeOf read as excluded.
      if (isExcludedAccount(id)) continue;
      descriptions[position] = OrgClient->DescribeAccount(aws::organizations::DescribeAccountRequest{id});
    }
  };
  {
    // Leaving this block joins the helpers, so the answers are all stored before the vector is
    // returned, and no helper outlives the locals that describeNext refers to.
    std::vector<std::jthread> helpers;
    const std::size_t wanted = std::min(kDescriptionsInFlight, OrgAccounts.size());
    // Counts from 1 because the calling thread works too: 13 accounts start 3 helpers for 4 in
    // flight, and a single account starts none.
    for (std::size_t started = 1; started < wanted; ++started) {
      try {
        helpers.emplace_back(describeNext);
      } catch (const std::system_error&) {
        break;  // fewer in flight
      }
    }
    describeNext();
  }
  return descriptions;
}

AccountOutcome accountFilter::outcomeOf(const std::string& accountId,
                                        const std::optional<Description>& description) const {
  if (!description) {
    (void)Logger->Logf("Skipping excluded account: {}", accountId);
    return AccountOutcome::Excluded;
  }
  if (!*description) {
    (void)Logger->Logf("Failed to describe account {}: {}", accountId, description->error());
    (void)Logger->Logf("Skipping suspended account: {}", accountId);
    return AccountOutcome::DescriptionFailed;
  }
  const auto& described = **description;
  if (described.Account && isActiveAccount(*described.Account)) return AccountOutcome::Kept;
  (void)Logger->Logf("Skipping suspended account: {}", accountId);
  return AccountOutcome::Suspended;
}

accountFilter NewAccountFilter(std::vector<OrgAccount> orgAccounts, std::shared_ptr<OrganizationsClient> orgClient,
                               std::shared_ptr<Logger> logger, std::vector<std::string> excludeAccounts) {
  return accountFilter(std::move(orgAccounts), std::move(orgClient), std::move(logger), std::move(excludeAccounts));
}

}  // namespace tv
