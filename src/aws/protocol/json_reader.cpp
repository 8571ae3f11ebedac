/*
 * Turns a response body into a JSON object and reads typed members from it. parseObject refuses
 * blank bodies, parse failures, non-object documents and error answers, so a caller goes on only
 * with an object. The typed reads look a member up through find, then check its stored type before
 * taking the value. Absence comes back as an empty optional, a null pointer or an empty list,
 * apart from a failure, which names the member.
 */
#include "aws/protocol/json_reader.h"

#include <limits>

#include "aws/protocol/json_document.h"
#include "aws/protocol/timestamp.h"

namespace tv::aws::json {

Result<Json> parseObject(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return fail("empty response body");
  auto document = parseDocument(body);
  if (!document) return failf("invalid JSON: {}", document.error().reason);
  Json parsed = std::move(*document);
  if (!parsed.is_object()) return fail("the JSON body is not an object");
  // A string "__type" marks an error even though the JSON itself is well formed; a null or
  // non-string one lets the body through.
  if (const Json* type = find(parsed, "__type"); type && type->is_string()) {
    std::string message;
    if (const Json* m = find(parsed, "message"); m && m->is_string()) message = m->get<std::string>();
    // "Message" is used only when "message" gave no text, so the lower-case spelling wins if both
    // are filled.
    if (const Json* m = find(parsed, "Message"); message.empty() && m && m->is_string())
      message = m->get<std::string>();
    return failf("the body is an error: {}: {}", type->get<std::string>(), message);
  }
  return parsed;
}

// The pointer refers into `object` and lives no longer than it. nlohmann's find gives end() for a
// value that is not an object, so that also yields nullptr.
const Json* find(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::optional<std::string>> optionalString(const Json& object, std::string_view key) {
  const Json* value = find(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return failf("member \"{}\" is not a string", key);
  return value->get<std::string>();
}

Result<std::optional<bool>> optionalBool(const Json& object, std::string_view key) {
  const Json* value = find(object, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) return failf("member \"{}\" is not a boolean", key);
  return value->get<bool>();
}

Result<std::optional<std::int32_t>> optionalInt32(const Json& object, std::string_view key) {
  const Json* value = find(object, key);
  if (!value) return std::nullopt;
  // The parser stores non-negative integers as unsigned, and is_number_integer() is true for those
  // too, so the unsigned case must come first. 3000000000 is above 2147483647 and fails here.
  if (value->is_number_unsigned()) {
    auto v = value->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return failf("member \"{}\" is out of range", key);
    return static_cast<std::int32_t>(v);
  }
  if (value->is_number_integer()) {
    auto v = value->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      return failf("member \"{}\" is out of range", key);
    return static_cast<std::int32_t>(v);
  }
  return failf("member \"{}\" is not an integer", key);
}

Result<std::optional<std::int64_t>> optionalInt64(const Json& object, std::string_view key) {
  const Json* value = find(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto v = value->get<std::uint64_t>();
    // The bound is checked before the cast: 9223372036854775808 fits uint64_t but would turn
    // negative as int64_t.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return failf("member \"{}\" is out of range", key);
    return static_cast<std::int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return failf("member \"{}\" is not an integer", key);
}

Result<std::optional<Timestamp>> optionalTimestamp(const Json& object, std::string_view key) {
  const Json* value = find(object, key);
  if (!value) return std::nullopt;
  Result<Timestamp> time = value->is_number()   ? fromEpochSeconds(value->get<double>())
                           : value->is_string() ? parseIso8601(value->get_ref<const std::string&>())
                                                : failf("not a timestamp");
  if (!time) return std::unexpected(Error::wrap(std::move(time).error(), "member \"{}\"", key));
  return *time;
}

// A null pointer is a success here, so callers test the result first and then the pointer.
Result<const Json*> optionalObject(const Json& object, std::string_view key) {
  const Json* value = find(object, key);
  if (value && !value->is_object()) return failf("member \"{}\" is not an object", key);
  return value;
}

// One bad element fails the whole read; the texts gathered before it are dropped.
Result<std::vector<std::string>> stringList(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  const Json* list = find(object, key);
  if (!list) return out;
  if (!list->is_array()) return failf("member \"{}\" is not a list", key);
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& element = (*list)[i];
    if (!element.is_string()) return failf("element {} of \"{}\" is not a string", i, key);
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace tv::aws::json
