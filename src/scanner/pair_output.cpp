#include "scanner/pair_output.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/diag_log.h"

namespace tv {

Status PairOutput::Log(const std::vector<std::string>& record) {
  std::lock_guard lock(mutex_);
  if (heldFatal_) return {};
  if (released_) return runLog_.Log(record);
  held_.emplace_back(record);
  return {};
}

void PairOutput::line(std::string line) {
  std::lock_guard lock(mutex_);
  if (heldFatal_) return;
  if (released_) return diag::writeLine(line);
  held_.emplace_back(DiagnosticLine{std::move(line)});
}

void PairOutput::fatal(std::string line) {
  {
    std::unique_lock lock(mutex_);
    if (released_) diag::fatalLine(line);
    // A second fatal line of the same pair would never have been written.
    if (!heldFatal_) heldFatal_ = std::move(line);
    finished_ = true;
  }
  finishedChanged_.notify_all();
  // The process ends when the sweep releases this pair; until then this thread must do nothing more.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void PairOutput::release() {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : held_) writeOut(entry);
  held_.clear();
  if (heldFatal_) diag::fatalLine(*heldFatal_);
  released_ = true;
}

void PairOutput::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  finishedChanged_.notify_all();
}

void PairOutput::waitUntilFinished() {
  std::unique_lock lock(mutex_);
  finishedChanged_.wait(lock, [this] { return finished_; });
}

void PairOutput::writeOut(const Entry& entry) {
  if (const auto* record = std::get_if<std::vector<std::string>>(&entry)) {
    (void)runLog_.Log(*record);
  } else {
    diag::writeLine(std::get<DiagnosticLine>(entry).text);
  }
}

}  // namespace tv
