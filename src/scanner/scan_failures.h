#pragma once
// What a scan missed, counted by kind, with the scope it missed it in. Only failures count: an
// excluded account, an account that is not active and a region that is not enabled were never to
// be scanned. The detail of every failure is in the run log; this tally says how much is missing.

#include <cstddef>
#include <optional>
#include <string>

namespace tv {

struct ScanFailures {
  // Why the organization's account list could not be had (the AWS error code and message, or the
  // transport error); no account was scanned then.
  std::optional<std::string> AccountListCause = std::nullopt;
  // Listed accounts left out because their DescribeAccount request failed.
  std::size_t UndescribedAccounts = 0;

  // The sweep's scope: the accounts and the account-region pairs it was to scan.
  std::size_t Accounts = 0;
  std::size_t Pairs = 0;
  // Accounts whose role could not be assumed in any region (none when there are no regions).
  std::size_t AccountsWithoutCredentials = 0;
  // Pairs whose role could not be assumed: none of their counts were made.
  std::size_t PairsWithoutCredentials = 0;
  // Counts that failed in the pairs that were scanned; each left its resource type at 0.
  std::size_t FailedCounts = 0;
  // Sizes that could not be had (-CAPACITY) in the pairs that were scanned; each is left out of
  // the capacity totals.
  std::size_t FailedSizes = 0;

  // True when anything that was to be counted or measured was not.
  bool any() const {
    return AccountListCause || UndescribedAccounts > 0 || PairsWithoutCredentials > 0 || FailedCounts > 0 ||
           FailedSizes > 0;
  }

  bool operator==(const ScanFailures&) const = default;
};

}  // namespace tv
