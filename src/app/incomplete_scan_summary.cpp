/*
 * Turns the failure counters of a scan into the lines that close its run. An account list that
 * could not be had gets a line of its own with the cause; the other counters become clauses of one
 * sentence, followed by pointers to the logs that hold the detail. Counters at zero give no
 * clause, and without clauses there is neither sentence nor pointer.
 */
#include "app/incomplete_scan_summary.h"

#include <cstddef>

#include <fmt/format.h>

#include "scanner/capacity_sheet.h"

namespace tv {
namespace {

// Only 1 takes the singular; zero takes the plural.
std::string counted(std::size_t number, std::string_view singular, std::string_view plural) {
  return fmt::format("{} {}", number, number == 1 ? singular : plural);
}

// "n of m accounts": the noun agrees with the whole.
std::string partOf(std::size_t part, std::size_t whole, std::string_view singular, std::string_view plural) {
  // So 1 of 297 gives "1 of 297 accounts", and 1 of 1 gives "1 of 1 account".
  return fmt::format("{} of {}", part, counted(whole, singular, plural));
}

// "a", "a and b", "a, b and c".
std::string enumeration(const std::vector<std::string>& clauses) {
  std::string text;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    // With three clauses, the second is preceded by a comma and the third, being the last, by
    // "and".
    if (i > 0) text += i + 1 == clauses.size() ? " and " : ", ";
    text += clauses[i];
  }
  return text;
}

// The order of the checks is the order of the clauses in the sentence. Accounts and Pairs serve
// only as totals and add no clause by themselves.
std::vector<std::string> missedClauses(const ScanFailures& failures) {
  std::vector<std::string> clauses;
  if (failures.UndescribedAccounts > 0) {
    clauses.push_back(counted(failures.UndescribedAccounts, "account", "accounts") +
                      " of the organization could not be described and went unscanned");
  }
  if (failures.AccountsWithoutCredentials > 0) {
    clauses.push_back(partOf(failures.AccountsWithoutCredentials, failures.Accounts, "account", "accounts") +
                      " could not be scanned in any region");
  }
  if (failures.PairsWithoutCredentials > 0) {
    clauses.push_back(partOf(failures.PairsWithoutCredentials, failures.Pairs, "account-region pair",
                             "account-region pairs") +
                      " had no credentials");
  }
  if (failures.FailedCounts > 0) {
    clauses.push_back(counted(failures.FailedCounts, "count", "counts") + " failed");
  }
  if (failures.FailedSizes > 0) {
    clauses.push_back(counted(failures.FailedSizes, "size", "sizes") + " failed");
  }
  return clauses;
}

}  // namespace

std::vector<std::string> incompleteScanSummary(const ScanFailures& failures, std::string_view runLogName) {
  std::vector<std::string> lines;
  if (failures.AccountListCause) {
    lines.push_back("Incomplete scan: the organization's account list could not be had, so no account was scanned: " +
                    *failures.AccountListCause);
  }
  const std::vector<std::string> clauses = missedClauses(failures);
  if (!clauses.empty()) {
    lines.push_back("Incomplete scan: " + enumeration(clauses) + "; the totals leave them out.");
    // Failed sizes are in the capacity log, everything else in the run log.
    ScanFailures countsAlone = failures;
    // Asking again without the sizes tells whether anything is left for the run log to explain.
    // With 2 failed sizes and nothing else, no clause remains and only the capacity log is named.
    countsAlone.FailedSizes = 0;
    if (!missedClauses(countsAlone).empty()) {
      lines.push_back(fmt::format("Each failure is in the run log ({}).", runLogName));
    }
    if (failures.FailedSizes > 0) {
      lines.push_back(fmt::format("Each failed size is in the capacity log ({}).", kCapacityLogName));
    }
  }
  return lines;
}

}  // namespace tv
