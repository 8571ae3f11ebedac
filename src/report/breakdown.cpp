/*
 * Sums counts in a map keyed by an account and region pair, where the half the grouping leaves out
 * stays empty, so one map type serves all three groupings.
 */
#include "report/breakdown.h"

namespace tv::report {

bool Breakdown::add(std::string_view account, std::string_view region, std::int64_t ResourceTotals::*total,
                    std::int64_t count) {
  // By region, ("111111111111", "eu-west-1") becomes ("", "eu-west-1"), so the accounts of a
  // region share one entry.
  std::pair<std::string, std::string> key;
  if (grouping_ != Grouping::Region) key.first = account;
  if (grouping_ != Grouping::Account) key.second = region;
  ResourceTotals& group = groups_[std::move(key)];
  if (total == nullptr) return true;
  // Both sums are checked before either is stored, so an overflow in one can't leave the group and
  // the grand total out of step.
  std::int64_t groupSum = 0;
  std::int64_t grandSum = 0;
  if (__builtin_add_overflow(group.*total, count, &groupSum) || __builtin_add_overflow(total_.*total, count, &grandSum)) {
    return false;
  }
  group.*total = groupSum;
  total_.*total = grandSum;
  return true;
}

std::vector<std::string> Breakdown::keyHeaders() const {
  switch (grouping_) {
    case Grouping::Account: return {"Account"};
    case Grouping::Region: return {"Region"};
    case Grouping::AccountRegion: return {"Account", "Region"};
  }
  return {};
}

std::vector<BreakdownRow> Breakdown::rows() const {
  std::vector<BreakdownRow> rows;
  rows.reserve(groups_.size());
  for (const auto& [key, totals] : groups_) {
    BreakdownRow row{.key = {}, .totals = totals};
    if (grouping_ != Grouping::Region) row.key.push_back(key.first);
    if (grouping_ != Grouping::Account) row.key.push_back(key.second);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tv::report
