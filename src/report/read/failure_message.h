#pragma once
// What the scan's failure messages name, read back from their wording: the account, region and
// resource type of a failed count, the pair of failed credentials, the account that could not be
// described. A message that does not have the full wording, or whose account id is not twelve
// digits or whose region or type is beyond the bounds of field_bounds.h, names nothing.

#include <optional>
#include <string_view>

namespace tv::report {

struct FailureSubject {
  std::string_view account;
  std::string_view region;  // empty for an account not described
  std::string_view type;    // empty but for a failed count
};

// "Failed to count <type> in account <account>, region <region>: ..."
std::optional<FailureSubject> failedCountSubject(std::string_view text);
// "Failed to get credentials for account <account> in region <region>: ..."
std::optional<FailureSubject> failedCredentialsSubject(std::string_view text);
// "Failed to describe account <account>: ..."
std::optional<FailureSubject> undescribedAccountSubject(std::string_view text);
// "Skipping suspended account: <account>"
std::optional<FailureSubject> skippedAccountSubject(std::string_view text);

}  // namespace tv::report
