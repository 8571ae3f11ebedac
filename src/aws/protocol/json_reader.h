#pragma once
// Typed reads of a decoded JSON response. Every read checks the member's type and turns a mismatch
// into an error naming the member; JSON null counts as an absent member, as the services (and
// moto, which writes "NextToken": null) mean it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "aws/model/common.h"
#include "base/error.h"

namespace tv::aws::json {

using Json = nlohmann::json;

// The body of a successful response as a JSON object; an empty, invalid or non-object body, or
// one that carries an error ("__type"), fails.
Result<Json> parseObject(std::string_view body);

// The member, or nullptr when it is absent or null.
const Json* find(const Json& object, std::string_view key);

Result<std::optional<std::string>> optionalString(const Json& object, std::string_view key);
Result<std::optional<bool>> optionalBool(const Json& object, std::string_view key);
Result<std::optional<std::int32_t>> optionalInt32(const Json& object, std::string_view key);
Result<std::optional<std::int64_t>> optionalInt64(const Json& object, std::string_view key);
// Epoch seconds (a number, possibly fractional), or an ISO 8601 text.
Result<std::optional<Timestamp>> optionalTimestamp(const Json& object, std::string_view key);
// A member that must be an object when present; nullptr when absent.
Result<const Json*> optionalObject(const Json& object, std::string_view key);

// A list of texts; absent means empty. A null or non-text element fails.
Result<std::vector<std::string>> stringList(const Json& object, std::string_view key);

// A list of objects, each decoded by `decodeElement(const Json&) -> Result<T>`; absent means
// empty. An element that is not an object, or fails to decode, fails with its index.
template <typename DecodeElement>
auto objectList(const Json& object, std::string_view key, DecodeElement decodeElement)
    -> Result<std::vector<typename std::invoke_result_t<DecodeElement, const Json&>::value_type>> {
  using T = typename std::invoke_result_t<DecodeElement, const Json&>::value_type;
  std::vector<T> out;
  const Json* list = find(object, key);
  if (!list) return out;
  if (!list->is_array()) return failf("member \"{}\" is not a list", key);
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& element = (*list)[i];
    if (!element.is_object()) return failf("element {} of \"{}\" is not an object", i, key);
    auto decoded = decodeElement(element);
    if (!decoded) return std::unexpected(Error::wrap(std::move(decoded).error(), "element {} of \"{}\"", i, key));
    out.push_back(std::move(*decoded));
  }
  return out;
}

}  // namespace tv::aws::json
