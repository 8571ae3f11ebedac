#include "aws/http/curl_transfer_loop.h"

#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <fmt/format.h>

namespace tv::aws {

namespace {
constexpr int kEventsPerWait = 64;

uint32_t epollEventsFor(int what) {
  switch (what) {
    case CURL_POLL_IN:
      return EPOLLIN;
    case CURL_POLL_OUT:
      return EPOLLOUT;
    default:
      return EPOLLIN | EPOLLOUT;
  }
}

// "epoll_wait: Bad file descriptor", for the errno the call left.
std::string systemCallFailure(std::string_view call) {
  char buffer[256] = {};
  return fmt::format("{}: {}", call, strerror_r(errno, buffer, sizeof buffer));
}

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
              "a futex word");

// Sleeps while `word` holds 0; may return early (a signal, or a wake-up meant for an earlier
// transfer that lived at the same address), so callers check the word again.
void futexWait(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, 0U, nullptr, nullptr, 0U);
}

// The kernel uses the address only as a key: it need not hold a live word any more.
void futexWakeOne(const std::atomic<std::uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0U);
}

std::optional<std::string> multiFailure(std::string_view what, CURLMcode code) {
  if (code == CURLM_OK) return std::nullopt;
  return fmt::format("{}: {}", what, curl_multi_strerror(code));
}
}  // namespace

CurlTransferLoop::CurlTransferLoop(std::chrono::seconds idleLimit, std::size_t connectionCeiling, LoopSystemCalls calls)
    : calls_(calls), budget_(idleLimit, connectionCeiling) {
  if (auto failure = setUp()) {
    failure_ = "the transfer loop could not start: " + *failure;
    return;
  }
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    failure_ = fmt::format("the transfer loop could not start: its thread: {}", error.what());
  }
}

std::optional<std::string> CurlTransferLoop::setUp() {
  multi_ = curl_multi_init();
  if (multi_ == nullptr) return "curl_multi_init failed";
  epoll_ = calls_.epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return systemCallFailure("epoll_create1");
  wake_ = calls_.eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return systemCallFailure("eventfd");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  if (calls_.epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) return systemCallFailure("epoll_ctl");
  // HTTP/1.1 only: one request per connection at a time.
  if (auto failure = multiFailure("curl_multi_setopt", curl_multi_setopt(multi_, CURLMOPT_PIPELINING,
                                                                         static_cast<long>(CURLPIPE_NOTHING))))
    return failure;
  if (auto failure = multiFailure("curl_multi_setopt", curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION,
                                                                         &CurlTransferLoop::onSocket)))
    return failure;
  if (auto failure = multiFailure("curl_multi_setopt", curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this)))
    return failure;
  if (auto failure = multiFailure("curl_multi_setopt", curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION,
                                                                         &CurlTransferLoop::onTimer)))
    return failure;
  if (auto failure = multiFailure("curl_multi_setopt", curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this)))
    return failure;
  resizeCache();
  return std::nullopt;
}

CurlTransferLoop::~CurlTransferLoop() {
  if (thread_.joinable()) {
    {
      std::lock_guard guard(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
  }
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

std::expected<CURLcode, std::string> CurlTransferLoop::perform(CURL* easy, const std::string& host) {
  Transfer transfer{easy, &host};
  submitAndWait(std::span(&transfer, 1));
  return std::move(transfer.result);
}

std::vector<std::expected<CURLcode, std::string>> CurlTransferLoop::performAll(std::span<const Order> orders) {
  auto transfers = std::make_unique<Transfer[]>(orders.size());  // a futex word does not move
  for (std::size_t i = 0; i < orders.size(); ++i) {
    transfers[i].easy = orders[i].easy;
    transfers[i].host = orders[i].host;
  }
  submitAndWait(std::span(transfers.get(), orders.size()));
  std::vector<std::expected<CURLcode, std::string>> results;
  results.reserve(orders.size());
  for (std::size_t i = 0; i < orders.size(); ++i) results.push_back(std::move(transfers[i].result));
  return results;
}

void CurlTransferLoop::submitAndWait(std::span<Transfer> transfers) {
  if (transfers.empty()) return;
  bool loopToWake = false;
  {
    std::lock_guard lock(mutex_);
    if (failure_) {
      for (Transfer& transfer : transfers) transfer.result = std::unexpected(*failure_);
      return;
    }
    // The loop takes every transfer handed over at once, so only the first of them wakes it.
    loopToWake = submitted_.empty();
    for (Transfer& transfer : transfers) submitted_.push_back(&transfer);
  }
  // Outside the lock: the loop, woken, may run at once and would find the lock taken.
  if (loopToWake) wake();
  for (Transfer& transfer : transfers) {
    while (transfer.done.load(std::memory_order_acquire) == 0) futexWait(transfer.done);
  }
}

// The eventfd's counter only fails to grow when it is near overflow, and then it is readable
// anyway: the loop wakes either way.
void CurlTransferLoop::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
}

int CurlTransferLoop::onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watched) {
  auto& loop = *static_cast<CurlTransferLoop*>(self);
  if (auto connection = loop.sockets_.find(socket); connection != loop.sockets_.end()) {
    loop.watchConnection(easy, socket, what, connection->second);
    return 0;
  }
  // Not a connection socket (e.g. the resolver's): watched while libcurl wants it, no longer.
  if (what == CURL_POLL_REMOVE) {
    // Fails only for a socket epoll no longer holds, which is what removing wants.
    loop.calls_.epoll_ctl(loop.epoll_, EPOLL_CTL_DEL, socket, nullptr);
    return 0;
  }
  epoll_event event{};
  event.events = epollEventsFor(what);
  event.data.fd = socket;
  // libcurl keeps the mark given to a socket until it removes the socket: without one the socket
  // is new to epoll (a reused connection's too, removed when its last transfer ended).
  const int first = watched == nullptr ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  bool ok = loop.calls_.epoll_ctl(loop.epoll_, first, socket, &event) == 0;
  if (!ok && (errno == EEXIST || errno == ENOENT))
    ok = loop.calls_.epoll_ctl(loop.epoll_, first == EPOLL_CTL_ADD ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event) == 0;
  if (ok) {
    if (watched == nullptr) curl_multi_assign(loop.multi_, socket, &loop);
    return 0;
  }
  // Unwatched, the transfer would wait for its timeouts: it ends now (endUnwatchedTransfers).
  loop.unwatched_.emplace_back(easy, "the transfer loop could not watch its socket: " + systemCallFailure("epoll_ctl"));
  return 0;
}

void CurlTransferLoop::watchConnection(CURL* easy, curl_socket_t socket, int what, ConnectionSocket& state) {
  if (what == CURL_POLL_REMOVE) {
    state.wanted = false;
    // Kept in epoll for the connection's next transfer (see dropUnwanted). One that never
    // connected may be closed without the loop seeing it, and leaves at once.
    if (!state.connected && state.registered != 0) {
      calls_.epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
      state.registered = 0;
    }
    return;
  }
  state.wanted = true;
  if (!state.connected && (what & CURL_POLL_IN) != 0) {
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    state.connected = transfer != nullptr && transfer->serial == state.opener;
  }
  const std::uint32_t events = epollEventsFor(what);
  if (state.registered == events) return;
  epoll_event event{};
  event.events = events;
  event.data.fd = socket;
  const int first = state.registered == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  bool ok = calls_.epoll_ctl(epoll_, first, socket, &event) == 0;
  if (!ok && (errno == EEXIST || errno == ENOENT))
    ok = calls_.epoll_ctl(epoll_, first == EPOLL_CTL_ADD ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event) == 0;
  if (ok) {
    state.registered = events;
    return;
  }
  const std::string failure = "the transfer loop could not watch its socket: " + systemCallFailure("epoll_ctl");
  calls_.epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
  state.registered = 0;
  unwatched_.emplace_back(easy, failure);
}

bool CurlTransferLoop::dropUnwanted(curl_socket_t socket) {
  auto connection = sockets_.find(socket);
  if (connection == sockets_.end() || connection->second.wanted) return false;
  // Level-triggered: left in epoll, a closed idle connection would wake every wait.
  calls_.epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
  connection->second.registered = 0;
  return true;
}

// The transfer's own socket, known to the loop until libcurl closes it (onCloseSocket).
curl_socket_t CurlTransferLoop::onOpenSocket(void* opener, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(opener);
  const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket != CURL_SOCKET_BAD) transfer.loop->sockets_[socket] = ConnectionSocket{.opener = transfer.serial};
  return socket;
}

// Closing removes the socket from epoll too; its number may come back with a new socket.
int CurlTransferLoop::onCloseSocket(void* self, curl_socket_t socket) {
  static_cast<CurlTransferLoop*>(self)->sockets_.erase(socket);
  return ::close(socket);
}

int CurlTransferLoop::onTimer(CURLM*, long milliseconds, void* self) {
  auto& loop = *static_cast<CurlTransferLoop*>(self);
  if (milliseconds < 0)
    loop.timer_.reset();
  else
    loop.timer_ = Clock::now() + std::chrono::milliseconds(milliseconds);
  return 0;
}

int CurlTransferLoop::waitMilliseconds() const {
  if (!timer_) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*timer_ - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// False when libcurl failed as a whole (failEverything has ended every transfer).
bool CurlTransferLoop::act(curl_socket_t socket, int flags) {
  int running = 0;
  if (auto failure = multiFailure("curl_multi_socket_action", curl_multi_socket_action(multi_, socket, flags, &running))) {
    failEverything("the transfer loop stopped: " + *failure);
    return false;
  }
  endUnwatchedTransfers();
  return true;
}

void CurlTransferLoop::run() {
  std::array<epoll_event, kEventsPerWait> events{};
  std::vector<Transfer*> arrived;
  for (;;) {
    int ready = calls_.epoll_wait(epoll_, events.data(), kEventsPerWait, waitMilliseconds());
    if (ready < 0 && errno != EINTR) {
      failEverything("the transfer loop stopped: " + systemCallFailure("epoll_wait"));
      return;
    }
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_) {
        uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);  // fails only if already read
        continue;
      }
      if (dropUnwanted(fd)) continue;
      int flags = 0;
      if (events[i].events & (EPOLLIN | EPOLLHUP)) flags |= CURL_CSELECT_IN;
      if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
      if (events[i].events & EPOLLERR) flags |= CURL_CSELECT_ERR;
      if (!act(fd, flags)) return;
    }
    if (timer_ && Clock::now() >= *timer_) {
      timer_.reset();
      if (!act(CURL_SOCKET_TIMEOUT, 0)) return;
    }
    collectFinished();
    {
      std::lock_guard guard(mutex_);
      if (stopping_ && active_.empty() && submitted_.empty()) return;
      arrived.assign(submitted_.begin(), submitted_.end());
      submitted_.clear();
    }
    for (Transfer* transfer : arrived) start(*transfer);
    if (!arrived.empty()) resizeCache();
  }
}

void CurlTransferLoop::start(Transfer& transfer) {
  transfer.loop = this;
  transfer.serial = ++transfers_started_;
  curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(transfer.easy, CURLOPT_OPENSOCKETFUNCTION, &CurlTransferLoop::onOpenSocket);
  curl_easy_setopt(transfer.easy, CURLOPT_OPENSOCKETDATA, &transfer);
  // A connection keeps these from the transfer that opened it, after that transfer is gone.
  curl_easy_setopt(transfer.easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransferLoop::onCloseSocket);
  curl_easy_setopt(transfer.easy, CURLOPT_CLOSESOCKETDATA, this);
  budget_.started(*transfer.host, Clock::now());
  // Adding sets a timer that starts the transfer on the next pass of the loop.
  if (auto failure = multiFailure("curl_multi_add_handle", curl_multi_add_handle(multi_, transfer.easy))) {
    budget_.finished(*transfer.host, Clock::now());
    hand(transfer, std::unexpected(*failure));
    return;
  }
  active_.insert(&transfer);
}

void CurlTransferLoop::collectFinished() {
  int queued = 0;
  bool anyFinished = false;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    finish(message->easy_handle, message->data.result);
    anyFinished = true;
  }
  if (anyFinished) resizeCache();
}

void CurlTransferLoop::endUnwatchedTransfers() {
  auto unwatched = std::move(unwatched_);
  unwatched_.clear();
  for (auto& [easy, failure] : unwatched) {
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    // Not ours (libcurl's own handle closing a connection), or already ended.
    if (transfer == nullptr || !active_.contains(transfer)) continue;
    finish(easy, std::unexpected(std::move(failure)));
  }
}

void CurlTransferLoop::finish(CURL* easy, std::expected<CURLcode, std::string> result) {
  Transfer* transfer = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
  curl_multi_remove_handle(multi_, easy);
  active_.erase(transfer);
  budget_.finished(*transfer->host, Clock::now());
  hand(*transfer, std::move(result));
}

// Once `done` is set the caller may return and the transfer be gone: only the word's address is
// used after that.
void CurlTransferLoop::hand(Transfer& transfer, std::expected<CURLcode, std::string> result) {
  transfer.result = std::move(result);
  std::atomic<std::uint32_t>* done = &transfer.done;
  done->store(1, std::memory_order_release);
  futexWakeOne(done);
}

// Ends every transfer in flight or handed over with `failure`, and every later one (perform).
void CurlTransferLoop::failEverything(std::string failure) {
  for (Transfer* transfer : std::unordered_set<Transfer*>(active_)) finish(transfer->easy, std::unexpected(failure));
  std::deque<Transfer*> waiting;
  {
    std::lock_guard guard(mutex_);
    failure_ = failure;
    waiting.swap(submitted_);
  }
  for (Transfer* transfer : waiting) hand(*transfer, std::unexpected(failure));
}

void CurlTransferLoop::resizeCache() {
  const std::size_t wanted = budget_.connectionsToKeep(Clock::now());
  if (wanted == cache_size_) return;
  cache_size_ = wanted;
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(wanted));
}

}  // namespace tv::aws
