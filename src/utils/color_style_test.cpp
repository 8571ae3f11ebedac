/*
 * Compares the escape sequences byte for byte, first for the styles the tables use, then for every
 * branch of resetCode.
 */
#include "utils/color_style.h"

#include <vector>

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(ColorStyleTest, SequencesOfTheTableStyles) {
  const ColorStyle header{Sgr::FgGreen, Sgr::Underline};
  EXPECT_EQ(header.openSequence(), "\x1b[32;4m");
  EXPECT_EQ(header.closeSequence(), "\x1b[0;24m");
  EXPECT_EQ(header.wrap("x\n", true), "\x1b[32;4mx\n\x1b[0;24m");
  EXPECT_EQ(header.wrap("x\n", false), "x\n");

  const ColorStyle firstColumn{Sgr::FgYellow};
  EXPECT_EQ(firstColumn.wrap("a ", true), "\x1b[33ma \x1b[0m");
}

TEST(ColorStyleTest, EachAttributeHasItsResetCode) {
  // Raw integers are needed because Sgr names only three codes. The last three, 31, 42 and 0, take
  // the default branch.
  const ColorStyle all(std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 42, 0});
  EXPECT_EQ(all.openSequence(), "\x1b[1;2;3;4;5;6;7;8;9;31;42;0m");
  EXPECT_EQ(all.closeSequence(), "\x1b[22;22;23;24;25;25;27;28;29;0;0;0m");
}

}  // namespace
}  // namespace tv
