// The C++ helper against the real emulator: it starts, answers its control API, reports
// settings errors as values, and its destructor leaves no process behind.

#include "emulator.h"

#include <signal.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace tv::testing {
namespace {

// The inner scope destroys the emulator before the last two checks, so they see what its
// destructor left behind. The pid is copied out for them while the object still exists.
TEST(EmulatorSupport, StartsAnswersAndStopsItsChild) {
  pid_t pid = 0;
  {
    auto emulator = Emulator::start({.regions = {"us-east-1"}, .page_size = 3});
    ASSERT_TRUE(emulator) << emulator.error().text();
    pid = (*emulator)->pid();
    EXPECT_TRUE((*emulator)->url().starts_with("http://127.0.0.1:")) << (*emulator)->url();

    auto settings = (*emulator)->get("/_emulator/config");
    ASSERT_TRUE(settings) << settings.error().text();
    EXPECT_EQ((*settings)["page_size"], 3);
    EXPECT_EQ((*settings)["regions"], nlohmann::json::array({"us-east-1"}));

    // Braces around two plain strings make a JSON array, while the outer pairs make an object.
    ASSERT_TRUE((*emulator)->configure({{"latency_ms", 1}, {"fault_kinds", {"throttle", "drop"}}}));
    // An unknown name must be refused with an error that repeats it, so a misspelled setting does
    // not go unnoticed.
    auto bad = (*emulator)->configure({{"no_such_setting", 1}});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().text().find("no_such_setting"), std::string::npos) << bad.error().text();

    auto counts = (*emulator)->requestCounts();
    ASSERT_TRUE(counts) << counts.error().text();
    EXPECT_TRUE(counts->empty()) << "control requests are never counted";
    ASSERT_TRUE((*emulator)->reset());
  }
  // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended but
  // was not waited for still exists as a zombie, so ESRCH also proves that the destructor reaped
  // it.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the emulator process outlived its helper";
}

TEST(EmulatorSupport, BuildsScenariosThroughTheControlApi) {
  auto emulator = Emulator::start();
  ASSERT_TRUE(emulator) << emulator.error().text();
  auto made = (*emulator)->scenario("trails");
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ((*made)["account_id"], "123456789012");
  EXPECT_EQ((*made)["trails"].size(), 3U);
  EXPECT_EQ((*made)["credentials"]["access_key_id"].get<std::string>().size(), 20U);
  auto settings = (*emulator)->get("/_emulator/config");
  ASSERT_TRUE(settings) << settings.error().text();
  // The test never sets `checks`, so they must be on without being asked for.
  EXPECT_EQ((*settings)["checks"], true);

  // The helper returns the emulator's refusal as an error value, with the reason in its text.
  auto unknown = (*emulator)->scenario("no_such_scenario");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().text().find("unknown scenario"), std::string::npos) << unknown.error().text();
}

}  // namespace
}  // namespace tv::testing
