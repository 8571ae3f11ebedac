#pragma once
// What the run logs hold, before any report is shaped from it: one count per account, region and
// resource type, the counts that failed, the account-region pairs that had no credentials and the
// accounts that could not be described. Texts are stored once each (an account id is held once
// however many records name it), so the memory grows with the distinct account-region-type
// triples, about 60 bytes each, and not with the size of the logs.
//
// The same triple counted twice, in one log or across logs, is refused naming both places, unless
// the later record wins (-latest): later in the order the logs are given, and later in a log;
// a later failed count never replaces a count that was made (its message is still listed).
// A failed-count message and the count record of the same triple in the same log are one record
// (the scan writes both for a failed count). A pair's missing credentials are forgotten once any
// log counts that pair: a failure never hides a count.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"

namespace tv::report {

// Where a record is: the index of its log among the logs read, and its line.
struct RecordPlace {
  std::uint32_t source = 0;
  std::uint64_t line = 0;
};

struct TripleKey {
  std::uint32_t account = 0;
  std::uint32_t region = 0;
  std::uint32_t type = 0;

  bool operator==(const TripleKey&) const = default;
};

struct TripleKeyHash {
  std::size_t operator()(const TripleKey& key) const noexcept {
    std::uint64_t h = key.account;
    h = h * 0x9E3779B97F4A7C15ULL + key.region;
    h = h * 0x9E3779B97F4A7C15ULL + key.type;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct TripleEntry {
  std::int64_t count = 0;
  RecordPlace place;
  bool failed = false;
  bool counted = false;  // false while only a failed-count message names the triple
  // 1 + the log whose failed count of the triple was passed over for the earlier count (-latest):
  // the zero the scan writes with that failure is passed over too. 0: none.
  std::uint32_t failurePassedOverIn = 0;
};

// A table of distinct texts, each with its index; each text is held once (the index looks into it).
class TextTable {
 public:
  TextTable() = default;
  // The index's keys look into texts_: a copy would look into the original.
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;
  TextTable(TextTable&&) = default;
  TextTable& operator=(TextTable&&) = default;

  std::uint32_t intern(std::string_view text);
  std::optional<std::uint32_t> find(std::string_view text) const;
  const std::string& text(std::uint32_t index) const { return texts_[index]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::deque<std::string> texts_;  // its elements stay where they are as it grows
  std::unordered_map<std::string_view, std::uint32_t> index_;
};

class Estate {
 public:
  explicit Estate(bool laterWins = false) : laterWins_(laterWins) {}

  // Each log read adds its name first; records name it by the index returned.
  std::uint32_t addSource(std::string name);
  const std::vector<std::string>& sources() const { return sources_; }

  // Fails, naming both places, when the triple was counted before and the later does not win.
  Status addCount(std::string_view account, std::string_view region, std::string_view type, std::int64_t count,
                  RecordPlace place);
  void addFailedCount(std::string_view account, std::string_view region, std::string_view type, RecordPlace place);
  void addFailedPair(std::string_view account, std::string_view region);
  void addUndescribedAccount(std::string_view account);
  // Whether a message said that the account could not be described.
  bool isUndescribed(std::string_view account) const;

  const TextTable& accounts() const { return accounts_; }
  const TextTable& regions() const { return regions_; }
  const TextTable& types() const { return types_; }
  const std::unordered_map<TripleKey, TripleEntry, TripleKeyHash>& triples() const { return triples_; }
  // The pairs without credentials that no log counted, as (account, region) indices.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> uncountedPairs() const;
  // The accounts that could not be described and that no log counted, as account indices.
  std::vector<std::uint32_t> undescribedAccounts() const;

 private:
  std::string placeText(RecordPlace place) const;
  bool pairCounted(std::uint32_t account, std::uint32_t region) const;

  bool laterWins_;
  std::vector<std::string> sources_;
  TextTable accounts_;
  TextTable regions_;
  TextTable types_;
  std::unordered_map<TripleKey, TripleEntry, TripleKeyHash> triples_;
  std::unordered_set<std::uint64_t> countedPairs_;
  std::unordered_set<std::uint64_t> failedPairs_;
  std::unordered_set<std::uint32_t> countedAccounts_;
  std::unordered_set<std::uint32_t> undescribed_;
};

}  // namespace tv::report
