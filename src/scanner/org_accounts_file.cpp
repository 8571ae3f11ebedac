/*
 * Builds one row per listed account by joining three sources: the listing, the filter's states by
 * position and the tree's placements by account id. writeOrgAccountsFile() reads the tree first,
 * then forms the rows, then writes them. A failure to read the tree or to write the file becomes a
 * diagnostic message and is not returned to the caller.
 */
#include "scanner/org_accounts_file.h"

#include <algorithm>
#include <optional>

#include "base/diag_log.h"

namespace tv {
namespace {

// The error's text on one line, whatever line breaks the service's message held.
std::string onOneLine(std::string text) {
  // Each character is replaced by itself, so a "\r\n" becomes two spaces.
  std::ranges::replace(text, '\n', ' ');
  std::ranges::replace(text, '\r', ' ');
  return text;
}

}  // namespace

std::vector<AccountsFileRow> accountsFileRows(const std::vector<OrgAccount>& listed,
                                              const std::vector<std::string>& states,
                                              const AccountPlacements* placements) {
  std::vector<AccountsFileRow> rows;
  rows.reserve(listed.size());
  for (std::size_t position = 0; position < listed.size(); ++position) {
    const OrgAccount& account = listed[position];
    AccountsFileRow row;
    row.account = account.Id.value_or("");
    row.name = account.Name.value_or("");
    // A states list shorter than the listing leaves the remaining states empty instead of reading
    // past its end.
    if (position < states.size()) row.state = states[position];
    if (placements) {
      // An account without an id is looked up under the empty string.
      if (auto placed = placements->find(row.account); placed != placements->end()) {
        row.ouId = placed->second.ouId;
        row.ouPath = placed->second.ouPath;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string unreadTreeMessage(const Error& error) {
  return fmt::format(
      "The organizational units could not be read, so {} gives no OU id or path: {}. Reading them needs the "
      "permissions organizations:ListRoots, organizations:ListOrganizationalUnitsForParent and "
      "organizations:ListAccountsForParent.",
      kAccountsFileName, onOneLine(error.text()));
}

void writeOrgAccountsFile(const std::string& path, const std::vector<OrgAccount>& listed,
                          const std::vector<std::string>& states, OrganizationsClient& client) {
  std::optional<AccountPlacements> placements;
  // With nothing listed there is no place to look up, so the tree's requests are spared.
  if (!listed.empty()) {
    Result<AccountPlacements> tree = readAccountPlacements(client);
    if (tree) {
      placements = std::move(*tree);
    } else {
      diag::write(unreadTreeMessage(tree.error()));
    }
  }
  // An empty optional becomes a null pointer, which accountsFileRows() takes as no tree.
  const std::vector<AccountsFileRow> rows =
      accountsFileRows(listed, states, placements ? &*placements : nullptr);
  if (auto written = writeAccountsFile(path, rows); !written) {
    diag::logf("Failed to write the accounts file: {}", written.error());
  }
}

}  // namespace tv
