#pragma once
// Which accounts files the report reads, and reading them into the table's view: the file named by
// -accounts, else aws-tallyvane-accounts.csv beside each run log read from a file, where there is
// one. Their names go beside the account ids, where -names does not name the account.

#include <string>
#include <vector>

#include "report/read/estate.h"
#include "report/report_options.h"
#include "base/error.h"

namespace tv::report {

// The paths to read; a file beside a run log only when it exists. Each path once.
std::vector<std::string> accountsFilePaths(const ReportOptions& options);

// Reads the files into `view.accounts`, keeping the accounts `estate` names, and adds their names
// to `view.names` under the ones already there. Fails naming the file (and the line) that cannot
// be read.
Status readAccountsInto(const std::vector<std::string>& paths, const Estate& estate, TableView& view);

}  // namespace tv::report
