#pragma once
// The run log's counts folded into the eight categories, one row per group: an account, a region,
// or an account and region pair. Rows come out in the order of their keys, so two reports of the
// same estate list their rows alike whatever order the scan visited them in.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interfaces/resource_totals.h"

namespace tv::report {

enum class Grouping { Account, Region, AccountRegion };

struct BreakdownRow {
  std::vector<std::string> key;  // {account}, {region} or {account, region}
  ResourceTotals totals;

  bool operator==(const BreakdownRow&) const = default;
};

class Breakdown {
 public:
  explicit Breakdown(Grouping grouping) : grouping_(grouping) {}

  // Adds `count` to the `total` of the pair's group and to the grand total; a null `total` only
  // makes sure the group has a row. Returns false, adding nothing, when a sum would overflow.
  bool add(std::string_view account, std::string_view region, std::int64_t ResourceTotals::*total, std::int64_t count);

  Grouping grouping() const { return grouping_; }
  // "Account", "Region", or both: the headers of the key columns.
  std::vector<std::string> keyHeaders() const;
  std::vector<BreakdownRow> rows() const;
  const ResourceTotals& total() const { return total_; }

 private:
  Grouping grouping_;
  std::map<std::pair<std::string, std::string>, ResourceTotals, std::less<>> groups_;
  ResourceTotals total_;
};

}  // namespace tv::report
