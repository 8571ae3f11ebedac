#include "aws/http/curl_transfer_loop.h"

#include <vector>

namespace tv::aws {

namespace {
// How long curl_multi_poll waits when nothing happens; libcurl's own timers wake it earlier.
constexpr int kPollMilliseconds = 1000;
}  // namespace

CurlTransferLoop::CurlTransferLoop(std::chrono::seconds idleLimit, std::size_t connectionCeiling)
    : multi_(curl_multi_init()), budget_(idleLimit, connectionCeiling) {
  // HTTP/1.1 only: one request per connection at a time.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
  resizeCache();
  thread_ = std::thread([this] { run(); });
}

CurlTransferLoop::~CurlTransferLoop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

CURLcode CurlTransferLoop::perform(CURL* easy, const std::string& host) {
  Transfer transfer{easy, &host, CURLE_OK, false, {}};
  std::unique_lock lock(mutex_);
  submitted_.push_back(&transfer);
  work_.notify_one();
  curl_multi_wakeup(multi_);
  transfer.finished.wait(lock, [&] { return transfer.done; });
  return transfer.result;
}

void CurlTransferLoop::run() {
  std::vector<Transfer*> arrived;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (active_ == 0) work_.wait(lock, [&] { return stopping_ || !submitted_.empty(); });
      if (stopping_ && active_ == 0 && submitted_.empty()) return;
      arrived.assign(submitted_.begin(), submitted_.end());
      submitted_.clear();
    }
    for (Transfer* transfer : arrived) start(*transfer);
    if (!arrived.empty()) resizeCache();

    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    bool anyFinished = false;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      finish(message->easy_handle, message->data.result);
      anyFinished = true;
    }
    if (anyFinished) resizeCache();
    if (active_ > 0) curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
  }
}

void CurlTransferLoop::start(Transfer& transfer) {
  curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
  budget_.started(*transfer.host, ConnectionBudget::Clock::now());
  CURLMcode added = curl_multi_add_handle(multi_, transfer.easy);
  if (added != CURLM_OK) {
    budget_.finished(*transfer.host, ConnectionBudget::Clock::now());
    std::lock_guard guard(mutex_);
    transfer.result = CURLE_OUT_OF_MEMORY;
    transfer.done = true;
    transfer.finished.notify_one();
    return;
  }
  ++active_;
}

void CurlTransferLoop::finish(CURL* easy, CURLcode result) {
  Transfer* transfer = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
  curl_multi_remove_handle(multi_, easy);
  --active_;
  budget_.finished(*transfer->host, ConnectionBudget::Clock::now());
  std::lock_guard guard(mutex_);
  transfer->result = result;
  transfer->done = true;
  transfer->finished.notify_one();
}

void CurlTransferLoop::resizeCache() {
  const std::size_t wanted = budget_.connectionsToKeep(ConnectionBudget::Clock::now());
  if (wanted == cache_size_) return;
  cache_size_ = wanted;
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(wanted));
}

}  // namespace tv::aws
