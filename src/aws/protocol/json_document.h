#pragma once
// Parsing JSON that comes from outside the process (service answers, credential endpoints, the SSO
// cache, credential_process output) with a nesting limit. The parser itself is iterative, but
// copying, comparing and printing a document recurse once per level, so a document nested a
// hundred thousand levels deep would overflow the stack long after it was read. Real documents
// nest a handful of levels; the limit is far above that.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tv::aws::json {

inline constexpr int kMaxDepth = 512;

// Why a text is not a usable document. A syntax error's reason comes from the parser and may
// quote a few bytes of the text, so callers that read secrets leave it out.
enum class ParseFailure { Syntax, TooDeep };
struct ParseError {
  ParseFailure failure;
  std::string reason;  // e.g. "parse error at line 1, column 5: syntax error while parsing value - ..."
};

std::expected<nlohmann::json, ParseError> parseDocument(std::string_view text);

// "JSON nested more than 512 levels deep"
std::string tooDeepText();

}  // namespace tv::aws::json
