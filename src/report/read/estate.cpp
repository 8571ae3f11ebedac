/*
 * Gathers the records of the run logs into indexed sets and one map. Account, region and type
 * texts are interned first, and from then on the triples, pairs and accounts are told apart by
 * those indices alone. Counts and failures arrive in either order and meet in the same map entry,
 * whose flags and place decide whether a record merges, replaces or is refused. Failed pairs and
 * undescribed accounts are only noted on arrival. They are set against the counted ones when the
 * lists are asked for, so those lists are final only after the last log.
 */
#include "report/read/estate.h"

#include <algorithm>

#include <fmt/format.h>

#include "report/read/input_position.h"
#include "utils/quote.h"

namespace tv::report {
namespace {

std::uint64_t pairKey(std::uint32_t account, std::uint32_t region) {
  // The widening must come before the shift, since a 32-bit value cannot be shifted by 32. Account
  // 2 and region 3 give 8589934595, which uncountedPairs() splits back into 2 and 3.
  return (static_cast<std::uint64_t>(account) << 32) | region;
}

}  // namespace

std::uint32_t TextTable::intern(std::string_view text) {
  if (auto found = index_.find(text); found != index_.end()) return found->second;
  const auto index = static_cast<std::uint32_t>(texts_.size());
  // The key views the string held in texts_, not the caller's `text`, which may be gone by the
  // next lookup.
  index_.emplace(texts_.emplace_back(text), index);
  return index;
}

std::optional<std::uint32_t> TextTable::find(std::string_view text) const {
  if (auto found = index_.find(text); found != index_.end()) return found->second;
  return std::nullopt;
}

std::uint32_t Estate::addSource(std::string name) {
  sources_.push_back(std::move(name));
  return static_cast<std::uint32_t>(sources_.size() - 1);
}

std::string Estate::placeText(RecordPlace place) const { return fmt::format("{}:{}", sources_[place.source], place.line); }

Status Estate::addCount(std::string_view account, std::string_view region, std::string_view type, std::int64_t count,
                        RecordPlace place) {
  const TripleKey key{accounts_.intern(account), regions_.intern(region), types_.intern(type)};
  countedPairs_.insert(pairKey(key.account, key.region));
  countedAccounts_.insert(key.account);
  auto [found, added] = triples_.try_emplace(key);
  TripleEntry& entry = found->second;
  if (!added) {
    // Under -latest this is the count record that belongs to a failure already passed over, so it
    // is dropped too. The mark is cleared with it: a further count from this log goes through the
    // checks below.
    if (entry.failurePassedOverIn == place.source + 1) {
      entry.failurePassedOverIn = 0;
      return {};
    }
    const bool sameRecord = !entry.counted && entry.place.source == place.source;
    if (sameRecord) {
      entry.count = count;
      entry.counted = true;
      return {};
    }
    if (!laterWins_) {
      return failAtLine(sources_[place.source], place.line,
                        fmt::format("account {}, region {}, type {} is counted a second time; the first count is at "
                                    "{} (-latest keeps the later count)",
                                    quote(account), quote(region), quote(type), placeText(entry.place)));
    }
  }
  entry = {.count = count, .place = place, .failed = false, .counted = true};
  return {};
}

void Estate::addFailedCount(std::string_view account, std::string_view region, std::string_view type,
                            RecordPlace place) {
  const TripleKey key{accounts_.intern(account), regions_.intern(region), types_.intern(type)};
  auto [found, added] = triples_.try_emplace(key);
  TripleEntry& entry = found->second;
  if (!added && laterWins_ && entry.place.source != place.source && entry.counted && !entry.failed) {
    // Adding 1 keeps log 0 distinct from the 0 that means none.
    entry.failurePassedOverIn = place.source + 1;  // the count made earlier stands
    return;
  }
  if (added || (laterWins_ && entry.place.source != place.source)) {
    entry = {.count = 0, .place = place, .failed = true, .counted = false};
    return;
  }
  // Named by an earlier log and kept: the count that follows in this log is refused as a second
  // count; until then the triple is marked as failed, which is the safe side.
  entry.failed = true;
}

void Estate::addFailedPair(std::string_view account, std::string_view region) {
  failedPairs_.insert(pairKey(accounts_.intern(account), regions_.intern(region)));
}

void Estate::addUndescribedAccount(std::string_view account) { undescribed_.insert(accounts_.intern(account)); }

bool Estate::isUndescribed(std::string_view account) const {
  // Looks up without interning, so a question about an unknown account adds nothing to the table.
  const std::optional<std::uint32_t> index = accounts_.find(account);
  return index && undescribed_.contains(*index);
}

bool Estate::pairCounted(std::uint32_t account, std::uint32_t region) const {
  return countedPairs_.contains(pairKey(account, region));
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Estate::uncountedPairs() const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint64_t key : failedPairs_) {
    const auto account = static_cast<std::uint32_t>(key >> 32);
    const auto region = static_cast<std::uint32_t>(key & 0xFFFFFFFFU);
    if (!pairCounted(account, region)) pairs.emplace_back(account, region);
  }
  std::ranges::sort(pairs);
  return pairs;
}

std::vector<std::uint32_t> Estate::undescribedAccounts() const {
  std::vector<std::uint32_t> accounts;
  for (std::uint32_t account : undescribed_) {
    if (!countedAccounts_.contains(account)) accounts.push_back(account);
  }
  // The set has no order of its own; sorting by index gives the order in which the accounts were
  // first met.
  std::ranges::sort(accounts);
  return accounts;
}

}  // namespace tv::report
