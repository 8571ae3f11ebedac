/*
 * Tallies the accounts a directory lists as inactive by state, and the run logs' accounts it has
 * no entry for; a directory that was not read gives zeros with read left false.
 */
#include "report/shape/accounts_coverage.h"

namespace tv::report {

AccountsFileCoverage accountsFileCoverage(const Estate& estate, const AccountDirectory& directory) {
  AccountsFileCoverage coverage;
  if (!directory.read) return coverage;
  coverage.read = true;
  for (const auto& [account, state] : directory.inactive) {
    if (state == "SUSPENDED") ++coverage.suspended;
    else if (state == "PENDING_CLOSURE") ++coverage.closing;
    else ++coverage.otherInactive;
  }
  for (std::uint32_t account = 0; account < estate.accounts().size(); ++account) {
    if (!directory.entries.contains(estate.accounts().text(account))) ++coverage.withoutEntry;
  }
  return coverage;
}

}  // namespace tv::report
