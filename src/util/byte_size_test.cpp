/*
 * Checks one sample per unit, plus 1500, which is above 1024 but no multiple of it and so stays in
 * bytes.
 */
#include "util/byte_size.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(FormatByteSizeTest, ShowsWholeBinaryUnitsWhereTheyFit) {
  EXPECT_EQ(formatByteSize(512), "512 bytes");
  EXPECT_EQ(formatByteSize(1500), "1500 bytes");
  EXPECT_EQ(formatByteSize(64 * 1024), "64 KiB");
  EXPECT_EQ(formatByteSize(128u << 20), "128 MiB");
}

}  // namespace
}  // namespace tv
