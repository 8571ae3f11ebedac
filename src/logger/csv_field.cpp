/*
 * Decides whether a CSV field needs quotes, and appends fields and records to a string the caller
 * owns, adding to what it already holds.
 */
#include "logger/csv_field.h"

#include "utils/utf8.h"

namespace tv {
namespace {

bool isCsvSpace(char32_t rune) {
  switch (rune) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return rune >= 0x2000 && rune <= 0x200A;
  }
}

}  // namespace

bool csvFieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  const utf8::Decoded first = utf8::decodeFirst(field);
  // A first byte that is not valid UTF-8, such as a lone 0xA0, does not count as white space.
  return first.valid && isCsvSpace(first.rune);
}

void appendCsvField(std::string& out, std::string_view field) {
  if (!csvFieldNeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // The added quote goes before the original, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    appendCsvField(out, field);
  }
  out += '\n';
}

}  // namespace tv
