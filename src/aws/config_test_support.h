#pragma once
// Test support for the configuration chain: a temporary HOME with config files written on demand.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "base/clock.h"
#include "base/environment.h"

namespace tv::aws::testing {

class TempHome {
 public:
  TempHome() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("tv-config-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_ / ".aws");
    env_.set("HOME", path_.string());
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // Writes `text` to `relative` under HOME and returns the full path.
  std::string write(const std::string& relative, const std::string& text) {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file.string();
  }
  std::string config(const std::string& text) { return write(".aws/config", text); }
  std::string credentials(const std::string& text) { return write(".aws/credentials", text); }

  std::filesystem::path path() const { return path_; }
  MapEnvironment& env() { return env_; }

 private:
  std::filesystem::path path_;
  MapEnvironment env_;
};

// A clock that moves only when told to; sleeping advances it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint(std::chrono::hours(24 * 365 * 56))) : now_(start) {}
  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleepFor(std::chrono::milliseconds duration) const override { advance(duration); }
  void advance(std::chrono::system_clock::duration duration) const {
    std::lock_guard lock(mutex_);
    now_ += duration;
  }

 private:
  mutable std::mutex mutex_;
  mutable TimePoint now_;
};

}  // namespace tv::aws::testing
