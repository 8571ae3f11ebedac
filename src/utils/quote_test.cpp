/*
 * Runs quote() over a table of inputs, one or more for each kind of escape, and compares the
 * complete quoted text.
 */
#include "utils/quote.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tv {
namespace {

struct QuoteCase {
  const char* name;
  std::string_view text;
  std::string_view quoted;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const QuoteCase& testCase, std::ostream* os) { *os << testCase.name; }

class QuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, QuotesLikeTheMessagesShowIt) { EXPECT_EQ(quote(GetParam().text), GetParam().quoted); }

// Raw strings hold the expected backslashes literally; characters that stay as they are need
// ordinary strings. The control characters carry an explicit length because the leading NUL would
// otherwise end the text. Overlong and surrogate encodings are invalid UTF-8, so each of their
// bytes is escaped, whereas a genuine U+FFFD is valid and kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteTest,
    ::testing::Values(
        QuoteCase{"Empty", "", R"("")"},
        QuoteCase{"Plain", "yes", R"("yes")"},
        QuoteCase{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"},
        QuoteCase{"ShortEscapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        QuoteCase{"OtherControls", std::string_view("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
        QuoteCase{"PrintableUtf8Kept", "h\u00e9llo \u65e5\u672c \U0001F600", "\"h\u00e9llo \u65e5\u672c \U0001F600\""},
        QuoteCase{"UnprintableSpaces", "\u00a0\u2028\u3000", R"("\u00a0\u2028\u3000")"},
        QuoteCase{"FormatCharacters", "\u200b\u00ad\U000E0001", R"("\u200b\u00ad\U000e0001")"},
        QuoteCase{"InvalidBytes", "\xff\xc3", R"("\xff\xc3")"},
        QuoteCase{"OverlongAndSurrogate", "\xc0\xaf\xed\xa0\x80", R"("\xc0\xaf\xed\xa0\x80")"},
        QuoteCase{"ValidReplacementCharacterKept", "\uFFFD", "\"\uFFFD\""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tv
