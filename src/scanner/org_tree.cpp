// The walk keeps a queue of listings still to send, two per parent (its OUs, its accounts). The
// calling thread and up to three helpers take listings from it; a listing of OUs puts two more on
// it for every OU it finds, and the walk ends when the queue is empty and no listing is under way,
// or at the first failure, after which no further listing starts.

#include "scanner/org_tree.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "counter/paging.h"

namespace tv {
namespace {

namespace org = aws::organizations;

// A root or an OU whose children are to be listed. The path holds the names down to and including
// this parent, and is empty for a root.
struct TreeParent {
  std::string id;
  std::string path;
};

struct TreeListing {
  TreeParent parent;
  bool ofUnits;  // its OUs, or else its accounts
};

// What one listing found, page after page.
struct ListingFound {
  std::vector<TreeParent> units;
  std::vector<std::string> accounts;
};

// The root adds no segment: "" and "Eng" give "Eng", then "Eng" and "Platform" give "Eng /
// Platform". A missing name counts as an empty one.
std::string childPath(const std::string& parentPath, const std::optional<std::string>& name) {
  if (parentPath.empty()) return name.value_or("");
  return parentPath + " / " + name.value_or("");
}

Result<std::vector<TreeParent>> listRoots(OrganizationsClient& client) {
  std::vector<TreeParent> roots;
  TV_TRY(counter::forEachPage(
      org::ListRootsRequest{}, {"Organizations", "ListRoots", counter::EmptyToken::Continues},
      [&client](const org::ListRootsRequest& request) { return client.ListRoots(request); },
      [&roots](org::ListRootsResponse& page) -> Status {
        for (const org::Root& root : page.Roots) {
          // An entry without an id is skipped, as nothing can be listed under it. The root's name
          // is dropped, which keeps it out of every path.
          if (root.Id) roots.push_back({*root.Id, ""});
        }
        return {};
      }));
  // An error and not an empty result, so that callers can tell an unreadable tree from one without
  // accounts.
  if (roots.empty()) return fail("Organizations ListRoots returned no root");
  return roots;
}

// Fills `found`, which belongs to the calling worker alone, so no lock is needed while pages come
// in. After a failed page it may hold part of the listing; record then ignores it.
Status listUnits(OrganizationsClient& client, const TreeParent& parent, ListingFound& found) {
  org::ListOrganizationalUnitsForParentRequest first;
  first.ParentId = parent.id;
  first.MaxResults = kTreePageSize;
  return counter::forEachPage(
      std::move(first), {"Organizations", "ListOrganizationalUnitsForParent", counter::EmptyToken::Continues},
      [&client](const auto& request) { return client.ListOrganizationalUnitsForParent(request); },
      [&found, &parent](org::ListOrganizationalUnitsForParentResponse& page) -> Status {
        for (const org::OrganizationalUnit& unit : page.OrganizationalUnits) {
          if (unit.Id) found.units.push_back({*unit.Id, childPath(parent.path, unit.Name)});
        }
        return {};
      });
}

Status listAccounts(OrganizationsClient& client, const TreeParent& parent, ListingFound& found) {
  org::ListAccountsForParentRequest first;
  first.ParentId = parent.id;
  first.MaxResults = kTreePageSize;
  return counter::forEachPage(
      std::move(first), {"Organizations", "ListAccountsForParent", counter::EmptyToken::Continues},
      [&client](const auto& request) { return client.ListAccountsForParent(request); },
      [&found](org::ListAccountsForParentResponse& page) -> Status {
        for (const org::Account& account : page.Accounts) {
          if (account.Id) found.accounts.push_back(*account.Id);
        }
        return {};
      });
}

// Serves one run: the results are moved out at its end. While workers run, all members but the
// client are read and changed under mutex_, and the lock is released just for the requests.
class treeWalk {
 public:
  explicit treeWalk(OrganizationsClient& client) : client_(client) {}

  Result<AccountPlacements> run(const std::vector<TreeParent>& roots) {
    // The queue is filled before any worker starts; a worker that found it empty with nothing
    // under way would take the walk for finished.
    for (const TreeParent& root : roots) addParent(root);
    {
      // The inner scope joins the helpers as their jthreads are destroyed, so failure_ and
      // placements_ can be read below without the lock.
      std::vector<std::jthread> helpers;
      // Counts from 1 because the calling thread is a worker too: a limit of 4 starts 3 helpers.
      for (std::size_t started = 1; started < kTreeRequestsInFlight; ++started) {
        try {
          helpers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          break;  // fewer in flight
        }
      }
      work();
    }
    if (failure_) return std::unexpected(std::move(*failure_));
    return std::move(placements_);
  }

 private:
  // Called with the lock held, or before any helper starts.
  void addParent(const TreeParent& parent) {
    // Marked when queued, not when listed, so two listings that find the same OU cannot both queue
    // it.
    if (!visited_.insert(parent.id).second) return;
    pending_.push_back({parent, true});
    pending_.push_back({parent, false});
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // An empty queue alone is not the end: a listing under way may still bring OUs, so idle
      // workers wait until underWay_ is 0.
      changed_.wait(lock, [this] { return failure_ || !pending_.empty() || underWay_ == 0; });
      if (failure_ || pending_.empty()) break;
      TreeListing listing = std::move(pending_.front());
      pending_.pop_front();
      // Raised under the same lock as the pop, so no other worker sees the queue empty and this
      // listing uncounted.
      ++underWay_;
      lock.unlock();
      ListingFound found;
      Status listed = listing.ofUnits ? listUnits(client_, listing.parent, found)
                                      : listAccounts(client_, listing.parent, found);
      lock.lock();
      // Lowering the count and recording the result share one hold of the lock. Between them,
      // others could see an empty queue and a count of 0, and leave before the new OUs are queued.
      --underWay_;
      record(listing.parent, std::move(listed), found);
      changed_.notify_all();
    }
    changed_.notify_all();
  }

  void record(const TreeParent& parent, Status listed, ListingFound& found) {
    if (!listed) {
      // The first failure recorded is the one reported; listings that were already under way may
      // fail later and are ignored.
      if (!failure_) failure_ = std::move(listed).error();
      return;
    }
    for (const TreeParent& unit : found.units) addParent(unit);
    for (std::string& account : found.accounts) {
      // With several listings in flight, which place of a twice-met account comes first depends on
      // which listing finishes first.
      placements_.try_emplace(std::move(account), AccountPlacement{parent.id, parent.path});
    }
  }

  // Called from several threads at once without the lock, so the client must allow that.
  OrganizationsClient& client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TreeListing> pending_;
  // Listings taken from the queue whose result is not yet recorded.
  std::size_t underWay_ = 0;
  std::unordered_set<std::string> visited_;
  AccountPlacements placements_;
  std::optional<Error> failure_;
};

}  // namespace

Result<AccountPlacements> readAccountPlacements(OrganizationsClient& client) {
  TV_TRY_ASSIGN(std::vector<TreeParent> roots, listRoots(client));
  return treeWalk(client).run(roots);
}

}  // namespace tv
