/*
 * Reads failure messages back by cutting them from the front: a fixed opening is taken off, then
 * each name up to the wording that follows it. A mismatch at one step ends the parse with nothing,
 * so a caller never gets a half-filled subject. The names are views into the message passed in and
 * are valid only as long as its text is.
 */
#include "report/read/failure_message.h"

#include "report/read/field_bounds.h"

namespace tv::report {
namespace {

// Takes `prefix` off the front of `text`.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The text up to the first `separator`, which is taken off with it; nothing when it is absent or
// the text before it is empty or holds a blank.
std::optional<std::string_view> takeUntil(std::string_view& text, std::string_view separator) {
  const auto at = text.find(separator);
  // A separator at position 0 would mean an empty name. On each refusal `text` is left as it was.
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view word = text.substr(0, at);
  if (word.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  text.remove_prefix(at + separator.size());
  return word;
}

}  // namespace

std::optional<FailureSubject> failedCountSubject(std::string_view text) {
  if (!consume(text, "Failed to count ")) return std::nullopt;
  const auto type = takeUntil(text, " in account ");
  if (!type) return std::nullopt;
  const auto account = takeUntil(text, ", region ");
  if (!account) return std::nullopt;
  // What follows the first ": " is the error's own wording and is not examined. The colons in a
  // type such as AWS::EC2::Volume do no harm, as the type was cut off before.
  const auto region = takeUntil(text, ": ");
  if (!region) return std::nullopt;
  if (!isAccountId(*account) || region->size() > kMaxRegionBytes || type->size() > kMaxResourceTypeBytes) return std::nullopt;
  return FailureSubject{.account = *account, .region = *region, .type = *type};
}

std::optional<FailureSubject> failedCredentialsSubject(std::string_view text) {
  if (!consume(text, "Failed to get credentials for account ")) return std::nullopt;
  const auto account = takeUntil(text, " in region ");
  if (!account) return std::nullopt;
  const auto region = takeUntil(text, ": ");
  if (!region) return std::nullopt;
  if (!isAccountId(*account) || region->size() > kMaxRegionBytes) return std::nullopt;
  return FailureSubject{.account = *account, .region = *region, .type = {}};
}

std::optional<FailureSubject> undescribedAccountSubject(std::string_view text) {
  if (!consume(text, "Failed to describe account ")) return std::nullopt;
  const auto account = takeUntil(text, ": ");
  if (!account || !isAccountId(*account)) return std::nullopt;
  return FailureSubject{.account = *account, .region = {}, .type = {}};
}

std::optional<FailureSubject> skippedAccountSubject(std::string_view text) {
  // Nothing may follow the account id here, so the whole rest of the text has to be the twelve
  // digits.
  if (!consume(text, "Skipping suspended account: ") || !isAccountId(text)) return std::nullopt;
  return FailureSubject{.account = text, .region = {}, .type = {}};
}

}  // namespace tv::report
