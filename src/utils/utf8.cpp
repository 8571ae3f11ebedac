/*
 * Decodes UTF-8 from the lead byte, which gives the length, and adds six bits for each
 * continuation byte. Counting decodes repeatedly and drops the consumed width, which is at least 1
 * for non-empty text, so the loop ends.
 */
#include "utils/utf8.h"

namespace tv::utf8 {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr Decoded kInvalid{kReplacement, 1, false};

}  // namespace

Decoded decodeFirst(std::string_view text) {
  if (text.empty()) return {kReplacement, 0, false};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t width;
  char32_t rune;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    width = 2, rune = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    width = 3, rune = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    width = 4, rune = lead & 0x07, minimum = 0x10000;
  } else {
    return kInvalid;
  }
  // Has to come before the loop, which reads up to text[width - 1].
  if (text.size() < width) return kInvalid;
  for (std::size_t i = 1; i < width; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuation(byte)) return kInvalid;
    rune = (rune << 6) | (byte & 0x3F);
  }
  // The minimum rejects overlong forms: C1 BF gives 0x7F, below the 0x80 that two bytes must
  // reach.
  if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return kInvalid;
  return {rune, width, true};
}

std::size_t countCodePoints(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(decodeFirst(text).width);
    ++count;
  }
  return count;
}

}  // namespace tv::utf8
