/*
 * Checks the decoder at its limits and on malformed bytes, and the character count on mixed text.
 */
#include "utils/utf8.h"

#include <gtest/gtest.h>

namespace tv::utf8 {
namespace {

TEST(Utf8Test, DecodesFirstCharacterOrOneInvalidByte) {
  struct Case {
    std::string_view text;
    char32_t rune;
    std::size_t width;
    bool valid;
  };
  // ED B0 80 works out to 0xDC00, inside the surrogate range, and F4 90 80 80 to 0x110000, one
  // past the last code point. F8 matches none of the lead byte patterns.
  const Case cases[] = {
      {"a", 'a', 1, true},
      {"\u00a0x", 0xA0, 2, true},
      {"\u3000", 0x3000, 3, true},
      {"\U0010FFFF", 0x10FFFF, 4, true},
      {"\x80", kReplacement, 1, false},          // continuation byte first
      {"\xe3\x80", kReplacement, 1, false},      // truncated
      {"\xc1\xbf", kReplacement, 1, false},      // overlong
      {"\xed\xb0\x80", kReplacement, 1, false},  // surrogate
      {"\xf4\x90\x80\x80", kReplacement, 1, false},  // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", kReplacement, 1, false},
  };
  for (const Case& c : cases) {
    const Decoded decoded = decodeFirst(c.text);
    EXPECT_EQ(decoded.rune, c.rune) << ::testing::PrintToString(c.text);
    EXPECT_EQ(decoded.width, c.width) << ::testing::PrintToString(c.text);
    EXPECT_EQ(decoded.valid, c.valid) << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, CountsCharactersNotBytes) {
  EXPECT_EQ(countCodePoints(""), 0u);
  EXPECT_EQ(countCodePoints("Z\u00fcrich"), 6u);
  EXPECT_EQ(countCodePoints("\u65e5\u672c\U0001F600"), 3u);
  // E3 announces three bytes, but z is no continuation byte, so E3 and 80 count separately: a, FF,
  // E3, 80, z.
  EXPECT_EQ(countCodePoints("a\xff\xe3\x80z"), 5u);  // each invalid byte counts as one
}

}  // namespace
}  // namespace tv::utf8
