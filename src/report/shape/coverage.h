#pragma once
// How much of the estate the run logs counted: accounts and account-region pairs counted
// completely, partly or not at all, the failed counts per resource type, and the failures that
// left whole parts of the scan out (the organization's account list, the regions, the sessions).
// Every format prints it before the table.

#include <cstddef>
#include <string>
#include <vector>

namespace tv::report {

struct CoverageCounts {
  std::size_t complete = 0;
  std::size_t partial = 0;
  std::size_t none = 0;

  std::size_t all() const { return complete + partial + none; }
  bool operator==(const CoverageCounts&) const = default;
};

struct FailedTypeCount {
  std::string resourceType;
  std::size_t failed = 0;

  bool operator==(const FailedTypeCount&) const = default;
};

// What an accounts file adds: the accounts it lists that were not scanned because they were not
// active, by state, and how many accounts of the run logs it does not list.
struct AccountsFileCoverage {
  bool read = false;
  std::size_t suspended = 0;
  std::size_t closing = 0;        // PENDING_CLOSURE
  std::size_t otherInactive = 0;  // another state, neither ACTIVE nor undecided
  std::size_t withoutEntry = 0;

  bool operator==(const AccountsFileCoverage&) const = default;
};

struct CoverageSummary {
  CoverageCounts accounts;  // an account that could not be described counts as none
  CoverageCounts pairs;     // none: no credentials for the pair
  std::size_t failedCounts = 0;
  std::vector<FailedTypeCount> failedByType;  // by resource type name
  // With -measure capacity: the sizes that could not be had (or that no capacity log gives) of
  // triples whose count was made, and their number by resource type name.
  std::size_t failedSizes = 0;
  std::vector<FailedTypeCount> failedSizesByType;
  // The first line of the organization's failure ("Unable to list accounts ..."); empty when the
  // account list was had or not asked for.
  std::string organizationNotListed;
  // Messages of the kinds that leave a whole scan or pair out without naming it: regions not
  // listed, AWS configuration not loaded, failed sessions.
  std::size_t otherFailures = 0;
  // A run log ends with the message of a scan that was stopped: what it had not reached yet is
  // in no log, so nothing says which rows are short.
  bool interrupted = false;
  AccountsFileCoverage accountsFile;  // not a failure: complete() does not look at it

  bool complete() const {
    return !interrupted && accounts.partial == 0 && accounts.none == 0 && pairs.partial == 0 && pairs.none == 0 && failedCounts == 0 &&
           failedSizes == 0 && organizationNotListed.empty() && otherFailures == 0;
  }
  bool operator==(const CoverageSummary&) const = default;
};

}  // namespace tv::report
