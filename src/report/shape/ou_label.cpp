#include "report/shape/ou_label.h"

namespace tv::report {

std::optional<std::string> ouPathOf(const AccountDirectory& directory, std::string_view account) {
  const auto entry = directory.entries.find(std::string(account));
  if (entry == directory.entries.end() || entry->second.ouId.empty()) return std::nullopt;
  if (entry->second.ouId.starts_with("r-")) return std::string(kRootLabel);
  // An OU whose path the file left empty is shown by its id.
  return entry->second.ouPath.empty() ? entry->second.ouId : entry->second.ouPath;
}

std::string ouLabel(const AccountDirectory& directory, std::string_view account) {
  return ouPathOf(directory, account).value_or(std::string(kUnknownOuLabel));
}

}  // namespace tv::report
