/*
 * Exercises the watch together with the run log it protects, then the run log alone. The first
 * test kills a child process in the middle of its writing and examines the file it leaves; the
 * second checks that a closed log stays as it was.
 */
#include "app/interrupt_watch.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/interruptible_run_log.h"
#include "logger/csv_logger.h"

namespace tv {
namespace {

// Records from several threads, then the signal: the log ends with the interruption message after
// whole records, and the process ends by the signal it got.
TEST(InterruptWatchDeathTest, AnInterruptedRunEndsItsLogAndDiesByTheSignal) {
  // The process id keeps test programs that run at the same time from sharing a file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tv-interrupted-" + std::to_string(::getpid()) + ".csv"))
                               .string();
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The block runs in a child process, where statuses 2 and 3 tell a failed set-up from the
    // expected death by signal. The writing thread has the signal blocked, so the watching thread
    // takes it while the endless loop goes on; once the log is marked, further records are refused
    // until the process ends.
    EXPECT_EXIT(
        {
          auto watch = InterruptWatch::start();
          if (!watch) std::_Exit(2);
          auto opened = NewCSVLogger(path);
          if (!opened) std::_Exit(3);
          auto runLog = std::make_shared<InterruptibleRunLog>(std::move(*opened));
          (*watch)->onInterrupt([runLog] { runLog->markInterrupted(); });
          (void)runLog->Log({"111122223333", "us-east-1", "AWS::S3::Bucket", "4"});
          ::kill(::getpid(), signal);
          for (;;) (void)runLog->Log({"111122223333", "eu-west-1", "AWS::EC2::Instance", std::string(6000, '7')});
        },
        ::testing::KilledBySignal(signal), "");
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string first = "111122223333,us-east-1,AWS::S3::Bucket,4\n";
    const std::string later = "111122223333,eu-west-1,AWS::EC2::Instance," + std::string(6000, '7') + "\n";
    const std::string last = "Scan interrupted: the run log is incomplete\n";
    ASSERT_TRUE(bytes.starts_with(first) && bytes.ends_with(last)) << bytes.substr(0, 80);
    // The assertion above guarantees both ends, so the subtraction cannot wrap around.
    const std::string between = bytes.substr(first.size(), bytes.size() - first.size() - last.size());
    // A whole number of long records, zero included, since the signal may be handled before the
    // first of them is written.
    EXPECT_EQ(between.size() % later.size(), 0u);
    for (std::size_t at = 0; at + later.size() <= between.size(); at += later.size())
      ASSERT_EQ(between.compare(at, later.size(), later), 0) << "a record cut at byte " << at;
  }
  std::filesystem::remove(path);
}

// After Close, markInterrupted returns without writing and a late record is refused, so the file
// holds just the one record written before.
TEST(InterruptibleRunLogTest, AClosedLogTakesNoInterruptionRecord) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tv-closed-" + std::to_string(::getpid()) + ".csv"))
                               .string();
  auto opened = NewCSVLogger(path);
  ASSERT_TRUE(opened) << opened.error().text();
  InterruptibleRunLog runLog(std::move(*opened));
  ASSERT_TRUE(runLog.Log({"Skipping suspended account: 111122223333"}));
  ASSERT_TRUE(runLog.Close());
  runLog.markInterrupted();
  EXPECT_FALSE(runLog.Log({"late"}));
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "Skipping suspended account: 111122223333\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tv
