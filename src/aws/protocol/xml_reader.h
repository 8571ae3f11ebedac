#pragma once
// Reads of a decoded XML response by local element name. The services' default namespaces vary
// (moto's EC2 namespace lacks the trailing slash), so names are matched without their prefix and
// namespaces are ignored; children are found wherever they sit among their siblings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "aws/model/common.h"
#include "base/error.h"

namespace tv::aws::xml {

// Owns the parsed document of one response.
class Document {
 public:
  // Parses the body of a successful response. An empty or malformed body fails, and so does one
  // whose root is an error ("Error", "ErrorResponse", or "Response" holding "Errors") or an HTML
  // page.
  static Result<Document> parse(std::string_view body);

  pugi::xml_node root() const { return doc_->document_element(); }

 private:
  std::unique_ptr<pugi::xml_document> doc_;
};

// The element name without a namespace prefix.
std::string_view localName(pugi::xml_node node);

// The first child element of that local name, or an empty node.
pugi::xml_node child(pugi::xml_node parent, std::string_view name);

// The text of the first child element of that name, without surrounding white space; absent when
// there is no such element, empty for an empty element.
std::optional<std::string> childText(pugi::xml_node parent, std::string_view name);

Result<std::optional<Timestamp>> childTimestamp(pugi::xml_node parent, std::string_view name);
Result<std::optional<bool>> childBool(pugi::xml_node parent, std::string_view name);
// A whole decimal number (an optional minus sign and digits only).
Result<std::optional<std::int64_t>> childInt64(pugi::xml_node parent, std::string_view name);
// A decimal number as the services write doubles ("1.5", "2.0E10").
Result<std::optional<double>> childDouble(pugi::xml_node parent, std::string_view name);

// Calls `visit(pugi::xml_node)` for every child element of that name, in document order.
template <typename Visit>
void forEachChild(pugi::xml_node parent, std::string_view name, Visit visit) {
  for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && localName(node) == name) visit(node);
  }
}

}  // namespace tv::aws::xml
