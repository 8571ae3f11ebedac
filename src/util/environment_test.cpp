/*
 * Checks the choice of home directory on fixed environments, and then that the process environment
 * agrees with the system's password database. The first test is a table of HOME, database entry
 * and expected result, where an unset value is an empty optional.
 */
#include "util/environment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace tv {
namespace {

TEST(HomeDirectoryTest, HomeThenThePasswordDatabaseAndOnlyAbsolutePaths) {
  struct Case {
    std::optional<std::string> home_variable;
    std::optional<std::string> password_home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/home/ana", "/home/other", "/home/ana"},
      {std::nullopt, "/home/ana", "/home/ana"},
      {"", "/home/ana", "/home/ana"},
      {"relative/dir", "/home/ana", "/home/ana"},  // never the working directory
      {".", std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    MapEnvironment env;
    // An unset HOME is left out of the map, which keeps it apart from the case where HOME is set
    // to "".
    if (c.home_variable) env.set("HOME", *c.home_variable);
    env.setPasswordDatabaseHome(c.password_home);
    EXPECT_EQ(env.homeDirectory(), c.expected) << c.home_variable.value_or("(unset)");
  }
}

TEST(HomeDirectoryTest, TheProcessAsksThePasswordDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr) GTEST_SKIP() << "this user has no password database entry";
  EXPECT_EQ(processEnvironment().passwordDatabaseHome(), std::string(entry->pw_dir));
}

}  // namespace
}  // namespace tv
