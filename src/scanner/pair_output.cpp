#include "scanner/pair_output.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/diag_log.h"

namespace tv {
namespace {

// What an entry takes in memory, near enough: its text and the records that hold it.
std::size_t sizeOf(const std::vector<std::string>& record) {
  std::size_t bytes = sizeof(record);
  for (const std::string& field : record) bytes += sizeof(field) + field.capacity();
  return bytes;
}

}  // namespace

Status PairOutput::Log(const std::vector<std::string>& record) {
  std::lock_guard lock(mutex_);
  if (heldFatal_) return {};
  if (released_) return runLog_.Log(record);
  hold(record, sizeOf(record));
  return {};
}

void PairOutput::line(std::string line) {
  std::lock_guard lock(mutex_);
  if (heldFatal_) return;
  if (released_) return diag::writeLine(line);
  const std::size_t bytes = line.capacity();
  hold(DiagnosticLine{std::move(line)}, bytes);
}

void PairOutput::fatal(std::string line) {
  {
    std::unique_lock lock(mutex_);
    if (released_) diag::fatalLine(line);
    // A second fatal line of the same pair would never have been written.
    if (!heldFatal_) heldFatal_ = std::move(line);
    finished_ = true;
    finishedChanged_.notify_all();
  }
  // The process ends when the sweep releases this pair; until then this thread must do nothing more.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void PairOutput::release() {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : held_) writeOut(entry);
  held_.clear();
  held_.shrink_to_fit();
  if (heldBytes_) heldBytes_->fetch_sub(heldByMe_);
  heldByMe_ = 0;
  if (heldFatal_) diag::fatalLine(*heldFatal_);
  released_ = true;
}

void PairOutput::finish() {
  // Notified under the lock: once the sweep sees the pair finished it may destroy this output,
  // condition variable included, so nothing may touch it after the lock is given up.
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedChanged_.notify_all();
}

void PairOutput::waitUntilFinished() {
  std::unique_lock lock(mutex_);
  finishedChanged_.wait(lock, [this] { return finished_; });
}

void PairOutput::hold(Entry entry, std::size_t bytes) {
  bytes += sizeof(Entry);
  held_.push_back(std::move(entry));
  heldByMe_ += bytes;
  if (heldBytes_) heldBytes_->fetch_add(bytes);
}

void PairOutput::writeOut(const Entry& entry) {
  if (const auto* record = std::get_if<std::vector<std::string>>(&entry)) {
    (void)runLog_.Log(*record);
  } else {
    diag::writeLine(std::get<DiagnosticLine>(entry).text);
  }
}

}  // namespace tv
