#include "aws/protocol/json_document.h"

#include <fmt/format.h>

namespace tv::aws::json {
namespace {

struct NestedTooDeep {};

// Stops the parse at the first object or array below the limit, before any of it is built.
bool limitDepth(int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
  using Event = nlohmann::json::parse_event_t;
  if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxDepth) throw NestedTooDeep{};
  return true;
}

}  // namespace

std::string tooDeepText() { return fmt::format("JSON nested more than {} levels deep", kMaxDepth); }

std::expected<nlohmann::json, ParseError> parseDocument(std::string_view text) {
  try {
    return nlohmann::json::parse(text, limitDepth);
  } catch (const NestedTooDeep&) {
    return std::unexpected(ParseError{ParseFailure::TooDeep, tooDeepText()});
  } catch (const nlohmann::json::exception& e) {
    // nlohmann's texts start with "[json.exception.parse_error.101] "; keep what follows.
    std::string_view what = e.what();
    if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string_view::npos)
      what.remove_prefix(close + 2);
    return std::unexpected(ParseError{ParseFailure::Syntax, std::string(what)});
  }
}

}  // namespace tv::aws::json
