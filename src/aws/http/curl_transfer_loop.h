#pragma once
// One thread that runs every transfer of a transport on a single libcurl multi handle. The multi
// handle owns the connection cache, and only this thread touches it, so connections are reused
// across the threads of a process without libcurl's connection cache being shared between
// threads (which libcurl does not support). Callers hand over a prepared easy handle and block
// until its transfer ends; many transfers run at once, each on a connection of its own.
//
// The thread waits in epoll for the sockets libcurl names and acts on those alone
// (curl_multi_socket_action), so its work per event does not grow with the number of transfers
// in flight. The cache keeps what ConnectionBudget says is worth keeping, and libcurl closes a
// connection that stayed idle longer than the idle limit (set per transfer, CURLOPT_MAXAGE_CONN).

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "aws/http/connection_budget.h"

namespace tv::aws {

class CurlTransferLoop {
 public:
  CurlTransferLoop(std::chrono::seconds idleLimit, std::size_t connectionCeiling);
  ~CurlTransferLoop();
  CurlTransferLoop(const CurlTransferLoop&) = delete;
  CurlTransferLoop& operator=(const CurlTransferLoop&) = delete;

  // Runs the transfer of `easy` (not used by anyone else meanwhile) to `host` and returns its result.
  CURLcode perform(CURL* easy, const std::string& host);

 private:
  struct Transfer {
    CURL* easy;
    const std::string* host;
    CURLcode result = CURLE_OK;
    bool done = false;
    std::condition_variable finished;
  };
  using Clock = std::chrono::steady_clock;

  static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
  static int onTimer(CURLM* multi, long milliseconds, void* self);

  void run();
  int waitMilliseconds() const;
  void start(Transfer& transfer);
  void collectFinished();
  void finish(CURL* easy, CURLcode result);
  void resizeCache();
  void wake();

  CURLM* multi_;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd: a transfer was handed over, or the loop must stop
  // Loop thread only:
  ConnectionBudget budget_;
  std::size_t cache_size_ = 0;
  int active_ = 0;
  std::optional<Clock::time_point> timer_;  // when libcurl wants curl_multi_socket_action for its timeouts

  std::mutex mutex_;
  std::deque<Transfer*> submitted_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tv::aws
