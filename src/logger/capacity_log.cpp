/*
 * Turns measured sizes into the capacity CSV and manages that file on disk. Formatting and writing
 * are separate steps: writeCapacityLog stores whatever bytes it is handed.
 */
#include "logger/capacity_log.h"

#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "logger/csv_field.h"
#include "logger/path_error.h"
#include "logger/whole_file.h"

namespace tv {
namespace {

// An absent value gives an empty field and a measured zero gives "0", so the two stay distinct.
std::string decimalOrEmpty(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : ""; }

}  // namespace

std::string formatCapacityLog(const std::vector<CapacityLogPair>& pairs) {
  std::string out = "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n";
  for (const CapacityLogPair& pair : pairs) {
    for (const CapacityResult& size : pair.sizes) {
      appendCsvRecord(out, {pair.account, pair.region, size.ResourceType, size.Measure,
                                 decimalOrEmpty(size.Bytes), size.AsOf, decimalOrEmpty(size.Objects),
                                 size.Error ? size.Error->text() : std::string()});
    }
  }
  return out;
}

Status writeCapacityLog(const std::string& path, std::string_view bytes) {
  Status written = writeFileWhole(path, bytes);
  if (!written) (void)::unlink(path.c_str());
  return written;
}

Status removeCapacityLog(const std::string& path) {
  // ENOENT counts as success because the wanted state, no file, already holds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(pathError("remove", path, errno));
  return {};
}

}  // namespace tv
