#pragma once
// PairOutput: the output of one account-region pair while pairs are scanned side by side. The
// pair's run-log records and diagnostic lines are held back, in the order written, until the
// sweep releases the pair; the release writes them out and from then on they pass straight
// through. The pair's work writes to it as its run log (Logger) and, on every thread of the
// pair, as its diagnostic sink.
//
// What a pair holds back is counted, in bytes, in a counter the sweep may share among its pairs
// (heldBytes): added as it is held, taken off when the release writes it out.
//
// A fatal diagnostic of a pair that is not yet released is held back too: its thread stops for
// good, the pair counts as finished, and the release writes what came before the fatal line,
// then the line, and ends the process as the fatal diagnostic would have done in place.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "interfaces/logger.h"
#include "base/diag_sink.h"
#include "base/error.h"

namespace tv {

class PairOutput final : public Logger, public diag::Sink {
 public:
  explicit PairOutput(Logger& runLog, std::atomic<std::size_t>* heldBytes = nullptr)
      : runLog_(runLog), heldBytes_(heldBytes) {}
  PairOutput(const PairOutput&) = delete;
  PairOutput& operator=(const PairOutput&) = delete;

  // The run log stays open: it belongs to the run, not to the pair.
  Status Close() override { return {}; }
  // Held back records are taken as written; their write results are not reported.
  Status Log(const std::vector<std::string>& record) override;

  void line(std::string line) override;
  [[noreturn]] void fatal(std::string line) override;

  // Writes what was held back, in order, and lets later output through.
  void release();
  // The pair's work is over; nothing more will be written.
  void finish();
  void waitUntilFinished();

 private:
  struct DiagnosticLine {
    std::string text;
  };
  using Entry = std::variant<std::vector<std::string>, DiagnosticLine>;

  void writeOut(const Entry& entry);
  void hold(Entry entry, std::size_t bytes);

  Logger& runLog_;
  std::atomic<std::size_t>* const heldBytes_;
  std::size_t heldByMe_ = 0;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::vector<Entry> held_;
  std::optional<std::string> heldFatal_;
  bool released_ = false;
  bool finished_ = false;
};

}  // namespace tv
