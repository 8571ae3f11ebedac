#pragma once
// The accounts file of an organization scan: who the listed accounts are, beside the run log.
//
// RFC 4180 CSV in UTF-8 without a byte order mark, LF line ends, the header
// "Account,Name,State,OU id,OU path" and one row per account. The values are written as the
// service gave them, quoted where CSV needs it (logger/csv_field.h), so every byte reads back.

#include <string>
#include <vector>

#include "base/error.h"

namespace tv {

inline constexpr const char* kAccountsFileName = "aws-tallyvane-accounts.csv";

struct AccountsFileRow {
  std::string account;  // the account id
  std::string name;
  std::string state;  // as the scan decided it; empty when it could not
  std::string ouId;   // the account's parent: r-... for the root, ou-... otherwise; empty when unknown
  std::string ouPath;  // the OU names from the root's first level down, " / " between them

  bool operator==(const AccountsFileRow&) const = default;
};

// The file's bytes.
std::string formatAccountsFile(const std::vector<AccountsFileRow>& rows);

// Writes the file at `path` whole: into a new file beside it, then renamed over it, so a reader
// sees the previous file or this one and never a part. When it cannot be written, the file at
// `path` is removed (where it can be), so no earlier scan's file stays beside this scan's run log.
Status writeAccountsFile(const std::string& path, const std::vector<AccountsFileRow>& rows);

}  // namespace tv
