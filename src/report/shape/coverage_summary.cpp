/*
 * Reduces the triples and failures of the run logs to counts of complete, partial and missing
 * pairs and accounts. Triples are first folded into one failed flag per pair, pairs are then
 * tallied per account, and countAccount() turns each tally into one verdict. Message counts supply
 * the failures that belong to no pair.
 */
#include "report/shape/coverage_summary.h"

#include <map>
#include <unordered_map>

namespace tv::report {
namespace {

struct AccountPairs {
  std::size_t complete = 0;
  std::size_t partial = 0;
  std::size_t none = 0;
};

// One counted pair beside one without credentials makes the account partial; it is none when no
// pair was counted, not even partly.
void countAccount(CoverageCounts& accounts, const AccountPairs& pairs) {
  if (pairs.partial == 0 && pairs.none == 0) ++accounts.complete;
  else if (pairs.complete == 0 && pairs.partial == 0) ++accounts.none;
  else ++accounts.partial;
}

}  // namespace

CoverageSummary coverageOf(const RunLogContents& contents) {
  const Estate& estate = contents.estate;
  CoverageSummary summary;

  std::unordered_map<std::uint64_t, bool> pairFailed;  // (account, region) -> any count failed
  std::map<std::string, std::size_t, std::less<>> failedByType;
  for (const auto& [key, entry] : estate.triples()) {
    // The account takes the upper 32 bits so that the shift below gets it back. A new pair starts
    // as false, so a pair without failures is recorded too.
    bool& failed = pairFailed[(static_cast<std::uint64_t>(key.account) << 32) | key.region];
    failed = failed || entry.failed;
    if (entry.failed) {
      ++summary.failedCounts;
      ++failedByType[estate.types().text(key.type)];
    }
  }
  for (auto& [type, failed] : failedByType) summary.failedByType.push_back({.resourceType = type, .failed = failed});

  std::unordered_map<std::uint32_t, AccountPairs> accounts;
  for (const auto& [pair, failed] : pairFailed) {
    AccountPairs& account = accounts[static_cast<std::uint32_t>(pair >> 32)];
    if (failed) {
      ++summary.pairs.partial;
      ++account.partial;
    } else {
      ++summary.pairs.complete;
      ++account.complete;
    }
  }
  for (const auto& [account, region] : estate.uncountedPairs()) {
    ++summary.pairs.none;
    ++accounts[account].none;
  }
  for (std::uint32_t account : estate.undescribedAccounts()) {
    // Without this the account would be in no tally. Pairs already known decide instead, and
    // summary.pairs stays as it is.
    if (!accounts.contains(account)) accounts[account].none = 1;
  }
  for (const auto& [account, pairs] : accounts) countAccount(summary.accounts, pairs);

  summary.organizationNotListed = contents.organizationNotListed;
  const auto& byKind = contents.messages.byKind;
  summary.otherFailures = byKind[static_cast<std::size_t>(MessageKind::RegionsNotListed)] +
                          byKind[static_cast<std::size_t>(MessageKind::ConfigurationNotLoaded)] +
                          byKind[static_cast<std::size_t>(MessageKind::FailedSession)];
  summary.interrupted = byKind[static_cast<std::size_t>(MessageKind::Interrupted)] > 0;
  return summary;
}

}  // namespace tv::report
