#include "report/formats/file_names.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

TEST(FileNamesTest, DirectoriesAreLeftOut) {
  EXPECT_EQ(fileNamesWithoutDirectory({"/home/ana/scans/org-a.csv", "b.csv", "standard input", "../x/c.csv"}),
            "org-a.csv, b.csv, standard input, c.csv");
  // A path that ends in a slash names no file: it is shown whole rather than as nothing.
  EXPECT_EQ(fileNamesWithoutDirectory({"dir/"}), "dir/");
}

}  // namespace
}  // namespace tv::report
