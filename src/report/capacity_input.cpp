/*
 * Works out where the capacity log of each run log should be, checks that all of them can be
 * measured, and reads each log once into the view. The checks cover every run log before the first
 * capacity log is opened, so a refused run log leaves the view's sizes untouched. Run logs are
 * known by their index in the options, which ties together the interrupted flags, the places and
 * the filter handed to the log's reader.
 */
#include "report/capacity_input.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "report/read/byte_source.h"
#include "report/read/capacity_log.h"
#include "report/read/message_kind.h"

namespace tv::report {
namespace {

// The capacity log in the directory of `runLog`, as the run log's path names that directory.
std::string capacityLogBeside(std::string_view runLog) {
  // The slash is kept: "logs/a/run.csv" gives "logs/a/" plus the log's name, and a bare "run.csv"
  // gives the name alone.
  const auto slash = runLog.rfind('/');
  if (slash == std::string_view::npos) return std::string(kCapacityLogName);
  return std::string(runLog.substr(0, slash + 1)) + std::string(kCapacityLogName);
}

constexpr std::string_view kNeedsCapacityScan = "-measure capacity needs a scan run to its end with -CAPACITY";

// Why the run logs cannot be measured, or nothing.
Status checkRunLogs(const ReportOptions& options, const std::vector<bool>& interrupted) {
  for (std::size_t i = 0; i < options.runLogs.size(); ++i) {
    const std::string& runLog = options.runLogs[i];
    if (runLog == kStandardInput) {
      return fail("-measure capacity reads the capacity log beside each run log, and a run log read from standard "
                  "input has none: name the run log's file");
    }
    const std::string path = capacityLogBeside(runLog);
    // This comes before the existence test so that the message gives the cause, not just the
    // absent file. A run log beyond the end of `interrupted` counts as not interrupted.
    if (i < interrupted.size() && interrupted[i]) {
      return failf("{}: the scan was interrupted (\"{}\"), and an interrupted scan leaves no capacity log ({}): {}",
                   runLog, kInterruptedMessage, path, kNeedsCapacityScan);
    }
    std::error_code error;
    // A file that cannot be looked at is tried, so that its error is told.
    if (!std::filesystem::exists(path, error) && !error) {
      return failf("{}: no capacity log beside the run log {}: {}", path, runLog, kNeedsCapacityScan);
    }
  }
  return {};
}

}  // namespace

std::vector<CapacityLogPlace> capacityLogPlaces(const ReportOptions& options) {
  std::vector<CapacityLogPlace> places;
  if (options.measure != Measure::Capacity) return places;
  for (std::size_t i = 0; i < options.runLogs.size(); ++i) {
    if (options.runLogs[i] == kStandardInput) continue;
    std::string path = capacityLogBeside(options.runLogs[i]);
    // Run logs 0 and 2 in the same directory yield the same path and so share one place with
    // `runLogs` {0, 2}. Paths are compared as text.
    auto place = std::ranges::find(places, path, &CapacityLogPlace::path);
    if (place == places.end()) place = places.insert(places.end(), CapacityLogPlace{.path = std::move(path), .runLogs = {}});
    place->runLogs.push_back(static_cast<std::uint32_t>(i));
  }
  return places;
}

Status readCapacityInto(const ReportOptions& options, const std::vector<bool>& interrupted, const Estate& estate,
                        TableView& view) {
  // Set before the early return, so the view carries the measure when no capacity log is read too.
  view.measure = options.measure;
  if (options.measure != Measure::Capacity) return {};
  TV_TRY(checkRunLogs(options, interrupted));
  for (const CapacityLogPlace& place : capacityLogPlaces(options)) {
    TV_TRY_ASSIGN(std::unique_ptr<ByteSource> source, openFileSource(place.path));
    const auto beside = [&place](std::uint32_t runLog) { return std::ranges::find(place.runLogs, runLog) != place.runLogs.end(); };
    TV_TRY(readCapacityLog(*source, place.path, estate, beside, view.sizes));
  }
  return {};
}

}  // namespace tv::report
