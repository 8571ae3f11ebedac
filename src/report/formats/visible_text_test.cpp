/*
 * Runs one table of samples through visibleText and visibleLine. The two expected results differ
 * only for the sample with a line feed; the first sample shows that quotation marks and
 * backslashes pass unchanged.
 */
#include "report/formats/visible_text.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

TEST(VisibleTextTest, EscapesWhatCouldActOnATerminalOrAPage) {
  const struct {
    // A view with an explicit length can hold a NUL: the "nul" sample passes 4 as its length,
    // because a view made from the bare literal would end before that byte.
    std::string_view text;
    std::string_view visible;
    std::string_view line;
  } cases[] = {
      {"Failed to count: \"no\", \\ok", "Failed to count: \"no\", \\ok", "Failed to count: \"no\", \\ok"},
      {"caf\u00e9 \u6771\u4eac", "caf\u00e9 \u6771\u4eac", "caf\u00e9 \u6771\u4eac"},
      {"a\nb", "a\nb", "a\\nb"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"tab\there\r", "tab\\there\\r", "tab\\there\\r"},
      {std::string_view("nul\0", 4), "nul\\x00", "nul\\x00"},
      {"\x7f\xc2\x9b", "\\x7f\\u009b", "\\x7f\\u009b"},
      {"bad \xff byte", "bad \\xff byte", "bad \\xff byte"},
      {"\u202egnp.exe", "\\u202egnp.exe", "\\u202egnp.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleText(c.text), c.visible);
    EXPECT_EQ(visibleLine(c.text), c.line);
  }
}

}  // namespace
}  // namespace tv::report
