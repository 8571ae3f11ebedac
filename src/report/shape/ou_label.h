#pragma once
// An account's place in the OU tree as the report shows it: "Root" directly under the root, the
// OU path below it, and, for -by ou, "(unknown)" when the accounts file does not say (the account
// is not in it, or the scan could not read the tree).

#include <optional>
#include <string>
#include <string_view>

#include "report/read/accounts_file.h"

namespace tv::report {

inline constexpr std::string_view kRootLabel = "Root";
inline constexpr std::string_view kUnknownOuLabel = "(unknown)";

// "Root" or the OU path; nothing when unknown.
std::optional<std::string> ouPathOf(const AccountDirectory& directory, std::string_view account);

// The key of a row by OU: ouPathOf(), or kUnknownOuLabel.
std::string ouLabel(const AccountDirectory& directory, std::string_view account);

}  // namespace tv::report
