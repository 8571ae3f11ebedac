#pragma once
// UTF-8 decoding as the run log's quoting rule, %q quoting and the table widths need it: a byte
// that does not start a valid encoding (bad lead byte, truncated or overlong sequence, surrogate,
// value above U+10FFFF) decodes as one replacement character of width one byte.

#include <cstddef>
#include <string_view>

namespace tv::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t rune;      // kReplacement when `valid` is false
  std::size_t width;  // bytes consumed: 1 to 4; 0 only for empty input
  bool valid;
};

// Decodes the first character of `text`.
Decoded decodeFirst(std::string_view text);

// The number of characters in `text`, each invalid byte counting as one.
std::size_t countCodePoints(std::string_view text);

}  // namespace tv::utf8
