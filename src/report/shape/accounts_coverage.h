#pragma once
// The part of the coverage that the accounts files tell (coverage.h, AccountsFileCoverage).

#include "report/read/accounts_file.h"
#include "report/read/estate.h"
#include "report/shape/coverage.h"

namespace tv::report {

AccountsFileCoverage accountsFileCoverage(const Estate& estate, const AccountDirectory& directory);

}  // namespace tv::report
