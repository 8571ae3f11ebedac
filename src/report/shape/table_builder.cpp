#include "report/shape/table_builder.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "report/shape/ou_label.h"
#include "report/shape/sized_types.h"
#include "utils/resource_categories.h"

namespace tv::report {
namespace {

constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();  // a dimension not chosen
constexpr std::uint32_t kUnknown = kAbsent - 1;  // a region or type that no record names: a row not counted

std::unexpected<Error> tooLarge() { return std::unexpected(Error("the counts add up to more than 9223372036854775807")); }

bool addTo(Cell& cell, const Cell& more) {
  cell.incomplete = cell.incomplete || more.incomplete;
  cell.applicable = cell.applicable || more.applicable;
  return !__builtin_add_overflow(cell.count, more.count, &cell.count);
}

std::optional<std::size_t> categoryColumn(std::string_view type) {
  const auto total = totalForResourceType(type);
  if (total == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kResourceCategories.size(); ++i) {
    if (kResourceCategories[i].total == total) return i;
  }
  return std::nullopt;
}

struct RowSums {
  std::vector<Cell> cells;
  std::vector<bool> fed;  // per cell: a record added to it
  bool counted = false;
};

// What the failed pairs take from a row: any count, and the account-wide counts (the failed pair is
// the one region that counts them, or the account was scanned nowhere).
struct RowLack {
  bool any = false;
  bool accountWide = false;
};

class tableShaper {
 public:
  tableShaper(const RunLogContents& contents, const TableView& view)
      : estate_(contents.estate), sources_(contents.estate.sources()), view_(view) {
    for (std::size_t i = 0; i < kResourceCategories.size(); ++i) {
      if (!capacity() || categoryHasSize(kResourceCategories[i])) shownCategories_.push_back(i);
    }
    columns_ = view.dimensions.type ? 1 : shownCategories_.size();
    if (view.dimensions.ou && !view.dimensions.account) {
      ouOfAccount_.reserve(estate_.accounts().size());
      for (std::uint32_t account = 0; account < estate_.accounts().size(); ++account) {
        ouOfAccount_.push_back(ous_.intern(ouLabel(view.accounts, estate_.accounts().text(account))));
      }
    }
  }

  Status addTriples(std::vector<UnknownResourceType>& unknownTypes) {
    std::map<std::string, RecordPlace, std::less<>> firstUnknown;
    std::map<std::string, UnknownResourceType, std::less<>> unknownSums;
    for (const auto& [key, entry] : estate_.triples()) {
      const std::string& type = estate_.types().text(key.type);
      const std::optional<std::size_t> category = categoryColumn(type);
      if (!category) {
        UnknownResourceType& sum = unknownSums[type];
        if (sum.rows == 0 || before(entry.place, firstUnknown[type])) firstUnknown[type] = entry.place;
        sum.name = type;
        ++sum.rows;
        if (__builtin_add_overflow(sum.count, entry.count, &sum.count)) return tooLarge();
        // The row of an account with unknown types alone is kept, with nothing in it.
        if (!view_.dimensions.type) rowAt({accountSlot(key.account), view_.dimensions.region ? key.region : kAbsent,
                                           kAbsent}).counted = true;
        continue;
      }
      if (capacity() && !hasSize(type)) {
        // Not shown; the row of an account with such types alone is kept, as in the counts.
        if (!view_.dimensions.type) rowAt({accountSlot(key.account), view_.dimensions.region ? key.region : kAbsent,
                                           kAbsent}).counted = true;
        continue;
      }
      RowSums& row = rowAt({accountSlot(key.account),
                            view_.dimensions.region ? key.region : kAbsent, view_.dimensions.type ? key.type : kAbsent});
      row.counted = true;
      const std::size_t column = view_.dimensions.type ? 0 : columnOf(*category);
      row.fed[column] = true;
      if (!addTo(row.cells[column], valueOf(key, entry))) return tooLarge();
    }
    for (auto& [type, sum] : unknownSums) {
      sum.firstPlace = placeName(sources_, firstUnknown[type]);
      unknownTypes.push_back(std::move(sum));
    }
    return {};
  }

  // Pairs and accounts that were not counted: rows of their own (marked as counted nowhere), and
  // every row they would have added to is incomplete.
  void addUncounted() {
    const Dimensions& d = view_.dimensions;
    for (const auto& [account, region] : estate_.uncountedPairs()) {
      const bool accountWide = estate_.regions().text(region) == kAccountWideRegion;
      const TripleKey projection{accountSlot(account), d.region ? region : kAbsent, kAbsent};
      failedProjections_[projection] = failedProjections_[projection] || accountWide;
      if (d.account || d.ou || d.region) {
        rowAt({projection.account, projection.region, d.type ? kUnknown : kAbsent});
      } else {
        anyFailure_ = true;
        anyAccountWideFailure_ = anyAccountWideFailure_ || accountWide;
      }
    }
    for (std::uint32_t account : estate_.undescribedAccounts()) {
      if (d.account || d.ou) {
        failedProjections_[{accountSlot(account), d.region ? kUnknown : kAbsent, kAbsent}] = true;
        rowAt({accountSlot(account), d.region ? kUnknown : kAbsent, d.type ? kUnknown : kAbsent});
      } else {
        anyFailure_ = anyAccountWideFailure_ = true;  // not scanned in any region: every row lacks it
      }
    }
  }

  Result<ReportTable> finish(bool totalIncomplete) {
    ReportTable table;
    table.dimensions = view_.dimensions;
    table.measure = view_.measure;
    table.names = view_.dimensions.account && !view_.names.empty();
    table.ouPaths = view_.dimensions.account && !view_.dimensions.ou && view_.accounts.read;
    table.keyHeaders = keyHeaders();
    table.valueHeaders = valueHeaders();
    table.total.key.assign(table.keyHeaders.size(), "");
    table.total.key[0] = "Total";
    table.total.cells.assign(columns_, Cell{});
    for (auto& [key, sums] : rows_) {
      ReportRow row = rowFor(key, sums);
      for (std::size_t i = 0; i < columns_; ++i) {
        if (!addTo(table.total.cells[i], row.cells[i])) return tooLarge();
      }
      if (!sumRow(row)) return tooLarge();
      table.rows.push_back(std::move(row));
    }
    for (Cell& cell : table.total.cells) cell.incomplete = cell.incomplete || totalIncomplete;
    if (!sumRow(table.total)) return tooLarge();
    table.total.coverage = table.total.total.incomplete ? Coverage::Partial : Coverage::Complete;
    orderAndFold(table.rows, view_.dimensions, view_.order, view_.top);
    return table;
  }

 private:
  bool capacity() const { return view_.measure == Measure::Capacity; }

  std::size_t columnOf(std::size_t category) const {
    return static_cast<std::size_t>(std::ranges::find(shownCategories_, category) - shownCategories_.begin());
  }

  // What a triple adds to its cell: its count, or its size. A size that could not be had, or
  // that the capacity log does not give, is incomplete as a failed count is.
  Cell valueOf(const TripleKey& key, const TripleEntry& entry) const {
    if (!capacity()) return {.count = entry.count, .incomplete = entry.failed};
    const auto size = view_.sizes.byTriple.find(key);
    if (size == view_.sizes.byTriple.end() || !size->second.bytes) return {.count = 0, .incomplete = true};
    return {.count = *size->second.bytes, .incomplete = entry.failed};
  }

  static bool before(RecordPlace a, RecordPlace b) { return std::tie(a.source, a.line) < std::tie(b.source, b.line); }

  // What stands for an account in a row's key: the account, the OU it is in (rows by OU alone), or
  // nothing.
  std::uint32_t accountSlot(std::uint32_t account) const {
    if (view_.dimensions.account) return account;
    return view_.dimensions.ou ? ouOfAccount_[account] : kAbsent;
  }

  RowSums& rowAt(const TripleKey& key) {
    auto [found, added] = rows_.try_emplace(key);
    if (added) {
      found->second.cells.assign(columns_, Cell{});
      found->second.fed.assign(columns_, false);
    }
    return found->second;
  }

  RowLack rowLack(const TripleKey& key) const {
    RowLack lack{.any = anyFailure_, .accountWide = anyAccountWideFailure_};
    auto note = [&](const TripleKey& projection) {
      const auto failed = failedProjections_.find(projection);
      if (failed == failedProjections_.end()) return;
      lack.any = true;
      lack.accountWide = lack.accountWide || failed->second;
    };
    note({key.account, key.region, kAbsent});
    if (view_.dimensions.region) note({key.account, kUnknown, kAbsent});
    return lack;
  }

  // Whether the counts of column `column` of the row are account-wide ones only.
  bool accountWideColumn(const TripleKey& key, std::size_t column) const {
    if (!view_.dimensions.type) return categoryAccountWide(kResourceCategories[shownCategories_[column]]);
    if (key.type == kUnknown) return false;
    const ResourceType* type = findResourceType(estate_.types().text(key.type));
    return type != nullptr && type->accountWide;
  }

  // A row of a region that is not the one where the account-wide counts are made.
  bool regionWithoutAccountWideCounts(const TripleKey& key) const {
    return view_.dimensions.region && key.region != kUnknown && estate_.regions().text(key.region) != kAccountWideRegion;
  }

  ReportRow rowFor(const TripleKey& key, RowSums& sums) const {
    const Dimensions& d = view_.dimensions;
    const RowLack lack = rowLack(key);
    const bool withoutAccountWide = regionWithoutAccountWideCounts(key);
    ReportRow row;
    if (d.account) {
      const std::string& account = estate_.accounts().text(key.account);
      row.key.push_back(account);
      if (auto name = view_.names.find(account); name != view_.names.end()) row.name = name->second;
      if (d.ou) row.key.push_back(ouLabel(view_.accounts, account));
      else if (view_.accounts.read) row.ouPath = ouPathOf(view_.accounts, account);
    } else if (d.ou) {
      row.key.push_back(ous_.text(key.account));
    }
    if (d.region) row.key.push_back(key.region == kUnknown ? "" : estate_.regions().text(key.region));
    if (d.type) {
      if (key.type == kUnknown) {
        row.key.insert(row.key.end(), {"", ""});
      } else {
        const std::string& type = estate_.types().text(key.type);
        row.key.push_back(type);
        row.key.emplace_back(categoryLabel(type));
      }
    }
    bool anyIncomplete = false;
    for (std::size_t i = 0; i < sums.cells.size(); ++i) {
      Cell& cell = sums.cells[i];
      const bool accountWide = accountWideColumn(key, i);
      if (accountWide && withoutAccountWide && !sums.fed[i]) {
        cell.applicable = false;  // the scan of this region never counts these: nothing is missing
        continue;
      }
      cell.incomplete = cell.incomplete || (accountWide ? lack.accountWide : lack.any) || !sums.counted;
      anyIncomplete = anyIncomplete || cell.incomplete;
    }
    row.cells = std::move(sums.cells);
    row.coverage = !sums.counted ? Coverage::None : anyIncomplete ? Coverage::Partial : Coverage::Complete;
    return row;
  }

  static std::string_view categoryLabel(std::string_view type) {
    return kResourceCategories[*categoryColumn(type)].label;
  }

  static bool sumRow(ReportRow& row) {
    row.total = {};
    for (const Cell& cell : row.cells) {
      if (!addTo(row.total, cell)) return false;
    }
    return true;
  }

  std::vector<std::string> keyHeaders() const {
    std::vector<std::string> headers;
    if (view_.dimensions.account) headers.emplace_back("Account");
    if (view_.dimensions.ou) headers.emplace_back("OU path");
    if (view_.dimensions.region) headers.emplace_back("Region");
    if (view_.dimensions.type) {
      headers.emplace_back("Resource type");
      headers.emplace_back("Category");
    }
    return headers;
  }

  std::vector<std::string> valueHeaders() const {
    if (view_.dimensions.type) return {capacity() ? "Size" : "Count"};
    std::vector<std::string> headers;
    for (std::size_t category : shownCategories_) headers.emplace_back(kResourceCategories[category].label);
    return headers;
  }

  const Estate& estate_;
  const std::vector<std::string>& sources_;
  const TableView& view_;
  std::vector<std::size_t> shownCategories_;  // the columns' categories, by index in kResourceCategories
  std::size_t columns_ = 0;
  TextTable ous_;  // the OU labels of rows by OU alone
  std::vector<std::uint32_t> ouOfAccount_;  // by account index, into ous_
  std::unordered_map<TripleKey, RowSums, TripleKeyHash> rows_;
  // The projections of the pairs not counted, and whether one of them held the account-wide counts.
  std::unordered_map<TripleKey, bool, TripleKeyHash> failedProjections_;
  bool anyFailure_ = false;
  bool anyAccountWideFailure_ = false;
};

bool biggerFirst(const ReportRow& a, const ReportRow& b) {
  if (a.total.count != b.total.count) return a.total.count > b.total.count;
  return a.key < b.key;
}

bool byKey(const ReportRow& a, const ReportRow& b) { return a.key < b.key; }

}  // namespace

void orderAndFold(std::vector<ReportRow>& rows, const Dimensions& dimensions, RowOrder order, std::size_t top) {
  std::ranges::sort(rows, biggerFirst);
  std::optional<ReportRow> other;
  if (top > 0 && rows.size() > top) {
    ReportRow rest;
    // A column is applicable in the folded row when it is in any row folded into it.
    rest.cells.assign(rows.front().cells.size(), Cell{.count = 0, .incomplete = false, .applicable = false});
    rest.key.assign(rows.front().key.size(), "");
    bool anyCounted = false;
    bool anyIncomplete = false;
    for (auto row = rows.begin() + static_cast<std::ptrdiff_t>(top); row != rows.end(); ++row) {
      // No sum can overflow: each stays below the total row's, which did not.
      for (std::size_t i = 0; i < rest.cells.size(); ++i) addTo(rest.cells[i], row->cells[i]);
      addTo(rest.total, row->total);
      anyCounted = anyCounted || row->coverage != Coverage::None;
      anyIncomplete = anyIncomplete || row->coverage != Coverage::Complete;
      ++rest.folded;
    }
    rest.key[0] = otherRowLabel(dimensions, rest.folded);
    rest.coverage = !anyCounted ? Coverage::None : anyIncomplete ? Coverage::Partial : Coverage::Complete;
    rows.resize(top);
    other = std::move(rest);
  }
  if (order == RowOrder::Key) std::ranges::sort(rows, byKey);
  if (other) rows.push_back(std::move(*other));
}

Result<ReportTable> buildTable(const RunLogContents& contents, const TableView& view, bool totalIncomplete,
                               std::vector<UnknownResourceType>& unknownTypes) {
  tableShaper shaper(contents, view);
  TV_TRY(shaper.addTriples(unknownTypes));
  shaper.addUncounted();
  return shaper.finish(totalIncomplete);
}

}  // namespace tv::report
