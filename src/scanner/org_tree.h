#pragma once
// The organization's tree of organizational units (OUs): where each account sits.
//
// Read from the root down with ListRoots, then, for the root and every OU,
// ListOrganizationalUnitsForParent and ListAccountsForParent, 20 to a page (the most they give):
// one request per parent and listing plus one per further page, never one per account. A few
// requests are in flight at once, as Organizations' request quotas are low and count for the whole
// organization; the client retries its throttling.

#include <cstddef>
#include <string>
#include <unordered_map>

#include "interfaces/organizations_client.h"
#include "base/error.h"

namespace tv {

inline constexpr std::size_t kTreeRequestsInFlight = 4;
inline constexpr int kTreePageSize = 20;

struct AccountPlacement {
  std::string ouId;    // the parent: r-... for the root, ou-... for an OU
  std::string ouPath;  // the OU names from the root's first level down, " / " between them; empty under the root

  bool operator==(const AccountPlacement&) const = default;
};

// By account id.
using AccountPlacements = std::unordered_map<std::string, AccountPlacement>;

// The whole tree, or the first failure met: a tree is read whole or not at all. An OU met twice
// (which would make the walk go round) is walked once; an account met twice keeps its first place.
Result<AccountPlacements> readAccountPlacements(OrganizationsClient& client);

}  // namespace tv
