#pragma once
// The accounts file an organization scan writes beside its run log, aws-tallyvane-accounts.csv:
// the header "Account,Name,State,OU id,OU path", then one account a line with its name, the state
// the scan decided (ACTIVE, SUSPENDED, PENDING_CLOSURE, or empty when undecided), its parent's id
// (r-... the root, ou-... an OU; empty when the tree could not be read) and the names of the OUs
// from the root's first level down, joined by " / ". Columns after the fifth are ignored.
//
// Only the accounts the run logs name are kept, whatever the file's size; of the others only the
// state is kept, of those that were not active (they were not scanned for that reason). A row that
// is not of this shape is an error naming the file and the line.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "report/read/byte_source.h"
#include "base/error.h"

namespace tv::report {

inline constexpr std::string_view kAccountsFileName = "aws-tallyvane-accounts.csv";

struct AccountEntry {
  std::string name;
  std::string ouId;
  std::string ouPath;

  bool operator==(const AccountEntry&) const = default;
};

struct AccountDirectory {
  bool read = false;  // an accounts file was read
  std::unordered_map<std::string, AccountEntry> entries;  // by account id
  std::map<std::string, std::string, std::less<>> inactive;  // account id -> state, of accounts not kept

  bool operator==(const AccountDirectory&) const = default;
};

// Adds the rows of one accounts file to `directory`; a later row of the same account replaces an
// earlier one. `wanted` says which accounts are kept.
Status readAccountsFile(ByteSource& source, const std::string& sourceName,
                        const std::function<bool(std::string_view)>& wanted, AccountDirectory& directory);

}  // namespace tv::report
