/*
 * Builds the accounts CSV completely in memory, then hands the finished bytes to writeFileWhole.
 */
#include "logger/accounts_file.h"

#include <unistd.h>

#include "logger/csv_field.h"
#include "logger/whole_file.h"

namespace tv {

std::string formatAccountsFile(const std::vector<AccountsFileRow>& rows) {
  std::string out = "Account,Name,State,OU id,OU path\n";
  for (const AccountsFileRow& row : rows) {
    appendCsvRecord(out, {row.account, row.name, row.state, row.ouId, row.ouPath});
  }
  return out;
}

Status writeAccountsFile(const std::string& path, const std::vector<AccountsFileRow>& rows) {
  Status written = writeFileWhole(path, formatAccountsFile(rows));
  // Best effort: the result of unlink is dropped, so the caller gets the error of the write.
  if (!written) (void)::unlink(path.c_str());
  return written;
}

}  // namespace tv
