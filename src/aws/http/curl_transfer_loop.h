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
//
// A kept connection's socket stays in epoll between its transfers: libcurl stops watching it when
// a transfer ends and watches it again for the next, and leaving it registered spares two
// epoll_ctl calls per reuse. The loop opens and closes connection sockets for libcurl
// (CURLOPT_OPENSOCKETFUNCTION, CURLOPT_CLOSESOCKETFUNCTION), so it knows each one's lifetime and
// never mistakes a new socket for an old one that had the same number. An event on a kept socket
// libcurl does not watch (its server closed it while idle) takes it out of epoll, so an idle
// connection never wakes the loop twice.
//
// Every call the loop depends on is checked. If the loop cannot be set up, or its wait fails, no
// transfer can run: every transfer in flight and every later one ends at once with that failure
// (never a loop that spins or a caller that waits for ever). A socket that cannot be watched ends
// the transfer that owns it.

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "aws/http/connection_budget.h"

namespace tv::aws {

// The system calls of the loop; tests substitute ones that fail.
struct LoopSystemCalls {
  int (*epoll_create1)(int flags) = ::epoll_create1;
  int (*eventfd)(unsigned int initial, int flags) = ::eventfd;
  int (*epoll_ctl)(int epoll, int operation, int fd, epoll_event* event) = ::epoll_ctl;
  int (*epoll_wait)(int epoll, epoll_event* events, int capacity, int milliseconds) = ::epoll_wait;
};

class CurlTransferLoop {
 public:
  CurlTransferLoop(std::chrono::seconds idleLimit, std::size_t connectionCeiling, LoopSystemCalls calls = {});
  ~CurlTransferLoop();
  CurlTransferLoop(const CurlTransferLoop&) = delete;
  CurlTransferLoop& operator=(const CurlTransferLoop&) = delete;

  // Runs the transfer of `easy` (not used by anyone else meanwhile) to `host` and returns libcurl's
  // result, or what kept the loop from running it (e.g. "epoll_create1: Too many open files").
  std::expected<CURLcode, std::string> perform(CURL* easy, const std::string& host);

  struct Order {
    CURL* easy;
    const std::string* host;
  };
  // Runs the transfers of `orders` side by side (handed over together, so the loop wakes once) and
  // returns their results in the same order.
  std::vector<std::expected<CURLcode, std::string>> performAll(std::span<const Order> orders);

 private:
  // Lives with the caller of perform or performAll, who sleeps on `done` (a futex) until the loop
  // sets it. The loop's wake-up uses only the word's address, so the caller may return as soon as
  // it sees the word set; and the caller, woken, takes no lock the loop may still hold.
  struct Transfer {
    CURL* easy = nullptr;
    const std::string* host = nullptr;
    std::expected<CURLcode, std::string> result = CURLE_OK;
    std::atomic<std::uint32_t> done = 0;
    // Set by the loop when it starts the transfer.
    CurlTransferLoop* loop = nullptr;
    std::uint64_t serial = 0;  // unique among the transfers of the loop
  };
  // A connection socket the loop opened for libcurl and libcurl has not closed.
  struct ConnectionSocket {
    std::uint64_t opener = 0;      // the serial of the transfer it was opened for
    std::uint32_t registered = 0;  // the events epoll watches it for; 0: not in epoll
    bool wanted = false;           // libcurl watches it now
    // Its opener waited to read from it: it is connected, and libcurl will close it through the
    // loop (a socket that never connected it may close itself, unseen).
    bool connected = false;
  };
  using Clock = std::chrono::steady_clock;

  static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watched);
  static int onTimer(CURLM* multi, long milliseconds, void* self);
  static curl_socket_t onOpenSocket(void* transfer, curlsocktype purpose, curl_sockaddr* address);
  static int onCloseSocket(void* self, curl_socket_t socket);

  // Hands the transfers to the loop and sleeps until each has ended.
  void submitAndWait(std::span<Transfer> transfers);
  std::optional<std::string> setUp();
  void run();
  bool act(curl_socket_t socket, int flags);
  // For a connection socket: watches it for `what`, calling epoll_ctl only when that changes.
  void watchConnection(CURL* easy, curl_socket_t socket, int what, ConnectionSocket& state);
  // An event arrived for a kept socket libcurl does not watch: it leaves epoll.
  bool dropUnwanted(curl_socket_t socket);
  int waitMilliseconds() const;
  void start(Transfer& transfer);
  void collectFinished();
  void endUnwatchedTransfers();
  void finish(CURL* easy, std::expected<CURLcode, std::string> result);
  void failEverything(std::string failure);
  void hand(Transfer& transfer, std::expected<CURLcode, std::string> result);
  void resizeCache();
  void wake();

  LoopSystemCalls calls_;
  CURLM* multi_ = nullptr;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd: a transfer was handed over, or the loop must stop
  // Loop thread only:
  ConnectionBudget budget_;
  std::size_t cache_size_ = 0;
  std::unordered_set<Transfer*> active_;
  std::unordered_map<curl_socket_t, ConnectionSocket> sockets_;
  std::uint64_t transfers_started_ = 0;
  std::vector<std::pair<CURL*, std::string>> unwatched_;  // transfers whose socket epoll refused
  std::optional<Clock::time_point> timer_;  // when libcurl wants curl_multi_socket_action for its timeouts

  std::mutex mutex_;
  std::deque<Transfer*> submitted_;
  bool stopping_ = false;
  std::optional<std::string> failure_;  // set once: the loop cannot run transfers
  std::thread thread_;
};

}  // namespace tv::aws
