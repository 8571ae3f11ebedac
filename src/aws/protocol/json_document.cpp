#include "aws/protocol/json_document.h"

#include <fmt/format.h>

namespace tv::aws::json {
namespace {

struct NestedTooDeep {};

using Json = nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the document as the plain parser does, and stops at the first object or array below
// the limit, before any of it is built. (The parser's callback form would do the same at several
// times the cost: it calls back for every value and keeps a record of what to keep.)
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(Json& result) : builder_(result) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return builder_.string(value); }
  bool binary(Json::binary_t& value) { return builder_.binary(value); }
  bool key(Json::string_t& value) { return builder_.key(value); }
  bool start_object(std::size_t size) {
    enter();
    return builder_.start_object(size);
  }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t size) {
    enter();
    return builder_.start_array(size);
  }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

 private:
  void enter() {
    if (depth_ >= kMaxDepth) throw NestedTooDeep{};
    ++depth_;
  }

  DomBuilder builder_;
  int depth_ = 0;
};

}  // namespace

std::string tooDeepText() { return fmt::format("JSON nested more than {} levels deep", kMaxDepth); }

std::expected<nlohmann::json, ParseError> parseDocument(std::string_view text) {
  try {
    Json document;
    DepthLimitedBuilder builder(document);
    Json::sax_parse(text, &builder);
    return document;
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
