#pragma once
// The capacity log a scan with -CAPACITY writes beside its run log, aws-tallyvane-capacity.csv:
// the header "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason", then one row per
// account, region and measured resource type. Bytes is a whole number of bytes, or empty when the
// size could not be had (Reason then says why). Columns after the eighth are ignored; Measure,
// As of, Objects and Reason are not kept.
//
// A size is kept only for a triple that the run logs counted, so what is kept grows with the
// estate and not with the file. A row for a triple that no run log counted means the log is not
// of the scans read: an error naming the line, never a size added to nothing. A row is passed over
// where the triple's count came from a run log the capacity log is not beside (a later count won,
// -latest). A row that is not of this shape is an error naming the file and the line.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "report/read/byte_source.h"
#include "report/read/estate.h"
#include "base/error.h"

namespace tv::report {

inline constexpr std::string_view kCapacityLogName = "aws-tallyvane-capacity.csv";

struct CapacityEntry {
  std::optional<std::int64_t> bytes;  // nothing: the size could not be had
  std::size_t line = 0;               // its row in the capacity log

  bool operator==(const CapacityEntry&) const = default;
};

struct CapacitySizes {
  bool read = false;  // a capacity log was read
  std::unordered_map<TripleKey, CapacityEntry, TripleKeyHash> byTriple;

  bool operator==(const CapacitySizes&) const = default;
};

// Adds the rows of one capacity log to `sizes`. `besideLog` says which run logs (by their index in
// estate.sources()) the capacity log is beside.
Status readCapacityLog(ByteSource& source, const std::string& sourceName, const Estate& estate,
                       const std::function<bool(std::uint32_t)>& besideLog, CapacitySizes& sizes);

}  // namespace tv::report
