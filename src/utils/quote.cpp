/*
 * Builds the quoted form by decoding the text one character at a time and choosing an escape for
 * each. Bytes that do not decode are escaped singly, so any input gives a result.
 */
#include "utils/quote.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "utils/utf8.h"

namespace tv {
namespace {

// Both ends are inclusive.
struct RuneRange {
  char32_t first;
  char32_t last;
};

// The binary search in isPrintable needs these ranges in ascending order and without overlaps.
constexpr RuneRange kPrintable[] = {
#include "utils/printable_ranges.inc"
};

constexpr std::string_view kHexDigits = "0123456789abcdef";

void appendHex(std::string& out, char32_t value, int digits) {
  // The highest digit goes first: 0xA0 with 4 digits gives 00a0.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t rune, std::string_view encoded) {
  switch (rune) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  // Tested before isPrintable, since both characters are printable and would otherwise go out
  // without a backslash.
  if (rune == '"' || rune == '\\') {
    out += '\\';
    out.append(encoded);
  } else if (isPrintable(rune)) {
    out.append(encoded);
  } else if (rune < ' ' || rune == 0x7F) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

}  // namespace

bool isPrintable(char32_t rune) {
  // Finds the first range that starts after the rune, so only the range before it can hold the
  // rune.
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), rune,
                             [](char32_t value, const RuneRange& range) { return value < range.first; });
  if (it == std::begin(kPrintable)) return false;
  return rune <= std::prev(it)->last;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const utf8::Decoded decoded = utf8::decodeFirst(text);
    if (decoded.valid) {
      appendEscaped(out, decoded.rune, text.substr(0, decoded.width));
    } else {
      // Only one byte is written, so decodeFirst has to report a width of 1 for invalid input:
      // more would lose bytes, and 0 would never end the loop.
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
    }
    text.remove_prefix(decoded.width);
  }
  out += '"';
  return out;
}

}  // namespace tv
