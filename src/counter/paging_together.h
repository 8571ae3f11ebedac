#pragma once
// Requests of one operation sent side by side from one thread: a counter that would ask for one
// repository or table after another asks for several at once (the clients' batch calls), so its
// chain of requests one after another is shorter. What it learns and which error it reports stay
// those of the one-after-another order: answers are handed on in the order of the requests, and
// the failure reported is that of the first request (in that order) that failed.
//
// Listings paged in step may come in groups, one outcome each: the ECR counter's image listings
// give the count and its image descriptions the sizes. Groups are in listing order one after the
// other, and a group's outcome counts only while the groups before it stand (sizes of images whose
// count failed say nothing), so a failure ends every listing after it but those of earlier groups.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "counter/paging.h"

namespace tv::counter {

// At most this many requests of one batch are in flight at once. The services' request quotas are
// per account and region and shared by every counter of the pair, and each request in flight holds
// a connection of its own to the host: a few at a time shorten a chain by that factor while
// keeping one pair's share of both small.
inline constexpr std::size_t kRequestsInFlight = 8;

// Sends `requests` through `sendBatch(std::span<const Request>)`, which returns the Results in the
// same order, kRequestsInFlight at a time, and hands each Result in order to
// `onAnswer(std::size_t index, Result&)`, which returns a Status. Its first failure is returned
// and no later slice is sent.
template <typename Request, typename SendBatch, typename OnAnswer>
Status forEachAnswer(std::span<const Request> requests, SendBatch&& sendBatch, OnAnswer&& onAnswer) {
  for (std::size_t start = 0; start < requests.size(); start += kRequestsInFlight) {
    auto answers = sendBatch(requests.subspan(start, std::min(kRequestsInFlight, requests.size() - start)));
    for (std::size_t i = 0; i < answers.size(); ++i) TV_TRY(onAnswer(start + i, answers[i]));
  }
  return {};
}

// The listings of one operation paged together as one group of forEachPageTogether.
template <typename Request>
struct ListingGroup {
  Listing listing;
  std::vector<Request> requests;  // one a listing, its first page
};

// The failure of one listing of forEachPageTogether.
struct ListingFailure {
  std::size_t listing;  // index into the requests (of its group)
  Error error;
};

// The page token of a request or response, or of whichever message a variant of them holds.
template <typename Message>
std::optional<std::string>& pageTokenOf(Message& message) {
  if constexpr (requires { message.NextToken; }) {
    return message.NextToken;
  } else {
    return std::visit([](auto& held) -> std::optional<std::string>& { return held.NextToken; }, message);
  }
}

// Pages through one listing per request of every group side by side: the first pages of all, then
// the next pages of those that have more, and so on, each round in listing order and sent through
// forEachAnswer's slices. Each page goes to `onPage(std::size_t group, std::size_t listing,
// Response&)` as forEachPage would hand it (pages of one listing in their order; tokens checked the
// same way). A failure ends its listing and every listing after it save those of earlier groups:
// their outcome no longer matters. Returns each group's failure, the first in listing order.
template <typename Request, typename SendBatch, typename OnPage>
std::vector<std::optional<ListingFailure>> forEachPageTogether(std::vector<ListingGroup<Request>> groups,
                                                               SendBatch&& sendBatch, OnPage&& onPage) {
  struct Paging {
    std::size_t group;
    std::size_t listing;
    std::unordered_set<std::string> returnedTokens;
  };
  // Hands on a listing's page; true when the listing has more.
  auto takePage = [&](Paging& paging, auto& response) -> Result<bool> {
    if (!response) return std::unexpected(std::move(response).error());
    ListingGroup<Request>& group = groups[paging.group];
    std::optional<std::string>& next = pageTokenOf(*response);
    const bool ends = !next || (next->empty() && group.listing.emptyToken == EmptyToken::Ends);
    if (!ends && !paging.returnedTokens.insert(*next).second) {
      return failf("{} {} returned a page token it had returned before", group.listing.service, group.listing.operation);
    }
    TV_TRY(onPage(paging.group, paging.listing, *response));
    if (ends) return false;
    pageTokenOf(group.requests[paging.listing]) = std::move(next);
    return true;
  };

  std::vector<std::optional<ListingFailure>> failures(groups.size());
  std::vector<Paging> going;
  for (std::size_t group = 0; group < groups.size(); ++group) {
    for (std::size_t listing = 0; listing < groups[group].requests.size(); ++listing) going.push_back({group, listing, {}});
  }
  while (!going.empty()) {
    std::vector<Request> round;
    for (const Paging& paging : going) round.push_back(groups[paging.group].requests[paging.listing]);
    std::vector<Paging> more;
    // Stops at the round's first failure: the listings after it are left, those before go on.
    [[maybe_unused]] Status answered =
        forEachAnswer(std::span<const Request>(round), sendBatch, [&](std::size_t i, auto& response) -> Status {
          Paging& paging = going[i];
          auto taken = takePage(paging, response);
          if (!taken) {
            // A listing failing here comes before any of its group that failed in an earlier round.
            const ListingFailure& failure = failures[paging.group].emplace(paging.listing, std::move(taken).error());
            return std::unexpected(failure.error);
          }
          if (*taken) more.push_back(std::move(paging));
          return {};
        });
    going = std::move(more);
  }
  return failures;
}

// forEachPageTogether for one group: `onPage(std::size_t listing, Response&)`, and the failure
// returned is that of the first listing that failed.
template <typename Request, typename SendBatch, typename OnPage>
std::expected<void, ListingFailure> forEachPageTogether(std::vector<Request> requests, const Listing& listing,
                                                        SendBatch&& sendBatch, OnPage&& onPage) {
  std::vector<ListingGroup<Request>> groups;
  groups.push_back({listing, std::move(requests)});
  auto failures = forEachPageTogether(std::move(groups), sendBatch,
                                      [&onPage](std::size_t, std::size_t index, auto& response) { return onPage(index, response); });
  if (failures.front()) return std::unexpected(std::move(*failures.front()));
  return {};
}

}  // namespace tv::counter
