/*
 * Parses an XML response and reads typed children of its elements. Document::parse refuses blank
 * bodies, malformed XML, HTML pages and error answers before handing out a document. Names are
 * compared through localName, so namespace prefixes play no part. The typed reads build on
 * childText, which finds the first matching child and trims its text; an absent child gives an
 * empty optional, while a present one with unusable text fails.
 */
#include "aws/protocol/xml_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "aws/protocol/timestamp.h"

namespace tv::aws::xml {

namespace {

// "Response" alone is not taken for an error; it needs an "Errors" child as well.
bool isErrorRoot(pugi::xml_node root) {
  std::string_view name = localName(root);
  return name == "Error" || name == "ErrorResponse" || (name == "Response" && child(root, "Errors"));
}

}  // namespace

Result<Document> Document::parse(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return fail("empty response body");
  Document document;
  // Nodes are handles into the pugi document, so it sits on the heap and stays in place when the
  // Document is moved.
  document.doc_ = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result parsed =
      document.doc_->load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return failf("invalid XML: {} at offset {}", parsed.description(), parsed.offset);
  pugi::xml_node root = document.root();
  if (!root) return fail("the XML body has no root element");
  if (std::string_view name = localName(root); name == "html" || name == "HTML")
    return fail("the body is an HTML page");
  if (isErrorRoot(root)) {
    // The element may sit at any depth, as in Response/Errors/Error. If there is none, the null
    // node yields no texts and both parts of the message are empty.
    pugi::xml_node error = localName(root) == "Error" ? root : root.find_node([](pugi::xml_node n) {
      return n.type() == pugi::node_element && localName(n) == "Error";
    });
    return failf("the body is an error: {}: {}", childText(error, "Code").value_or(""),
                 childText(error, "Message").value_or(""));
  }
  return document;
}

std::string_view localName(pugi::xml_node node) {
  std::string_view name = node.name();
  if (auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

// Looks at direct children only and returns the first match, or a null node, which tests false.
pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && localName(node) == name) return node;
  }
  return {};
}

std::optional<std::string> childText(pugi::xml_node parent, std::string_view name) {
  pugi::xml_node node = child(parent, name);
  if (!node) return std::nullopt;
  std::string_view text = node.text().get();
  auto first = text.find_first_not_of(" \t\r\n");
  // An empty or blank element is present with the text "", unlike a missing one, so the timestamp,
  // boolean and number reads below fail on it.
  if (first == std::string_view::npos) return std::string();
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

Result<std::optional<Timestamp>> childTimestamp(pugi::xml_node parent, std::string_view name) {
  auto text = childText(parent, name);
  if (!text) return std::nullopt;
  auto time = parseIso8601(*text);
  if (!time) return std::unexpected(Error::wrap(std::move(time).error(), "element \"{}\"", name));
  return *time;
}

Result<std::optional<bool>> childBool(pugi::xml_node parent, std::string_view name) {
  auto text = childText(parent, name);
  if (!text) return std::nullopt;
  // The match is exact: "True" and "1" are errors.
  if (*text == "true") return true;
  if (*text == "false") return false;
  return failf("element \"{}\" is not a boolean: \"{}\"", name, *text);
}

Result<std::optional<std::int64_t>> childInt64(pugi::xml_node parent, std::string_view name) {
  auto text = childText(parent, name);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by stop != end; a
  // value too large for int64_t sets `error`.
  if (text->empty() || error != std::errc{} || stop != end)
    return failf("element \"{}\" is not a whole number: \"{}\"", name, *text);
  return value;
}

Result<std::optional<double>> childDouble(pugi::xml_node parent, std::string_view name) {
  auto text = childText(parent, name);
  if (!text) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // from_chars also accepts "inf" and "nan", which isfinite turns away.
  if (text->empty() || error != std::errc{} || stop != end || !std::isfinite(value))
    return failf("element \"{}\" is not a number: \"{}\"", name, *text);
  return value;
}

}  // namespace tv::aws::xml
