#pragma once
// The accounts file of an organization scan (logger/accounts_file.h): every listed account in the
// listing's order, excluded and inactive ones included, with its name, the state the account
// filter decided and its place in the tree. No e-mail address goes into it.

#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "interfaces/organizations_client.h"
#include "logger/accounts_file.h"
#include "scanner/org_tree.h"

namespace tv {

// One row per listed account; `states` is the filter's, by position. Without `placements` (the
// tree could not be read), or for an account the tree does not hold, the OU columns are empty.
std::vector<AccountsFileRow> accountsFileRows(const std::vector<OrgAccount>& listed,
                                              const std::vector<std::string>& states,
                                              const AccountPlacements* placements);

// The line on standard error when the tree cannot be read.
std::string unreadTreeMessage(const Error& error);

// Reads the tree through `client` (when any account was listed) and writes the file at `path`.
// Neither a tree that cannot be read nor a file that cannot be written stops the scan: each is
// told in one line on standard error.
void writeOrgAccountsFile(const std::string& path, const std::vector<OrgAccount>& listed,
                          const std::vector<std::string>& states, OrganizationsClient& client);

}  // namespace tv
