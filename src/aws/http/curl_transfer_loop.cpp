#include "aws/http/curl_transfer_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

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
}  // namespace

CurlTransferLoop::CurlTransferLoop(std::chrono::seconds idleLimit, std::size_t connectionCeiling)
    : multi_(curl_multi_init()),
      epoll_(epoll_create1(EPOLL_CLOEXEC)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      budget_(idleLimit, connectionCeiling) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  // HTTP/1.1 only: one request per connection at a time.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransferLoop::onSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransferLoop::onTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  resizeCache();
  thread_ = std::thread([this] { run(); });
}

CurlTransferLoop::~CurlTransferLoop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  curl_multi_cleanup(multi_);
  ::close(wake_);
  ::close(epoll_);
}

CURLcode CurlTransferLoop::perform(CURL* easy, const std::string& host) {
  Transfer transfer{easy, &host, CURLE_OK, false, {}};
  std::unique_lock lock(mutex_);
  submitted_.push_back(&transfer);
  wake();
  transfer.finished.wait(lock, [&] { return transfer.done; });
  return transfer.result;
}

void CurlTransferLoop::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
}

int CurlTransferLoop::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  const int epoll = static_cast<CurlTransferLoop*>(self)->epoll_;
  if (what == CURL_POLL_REMOVE) {
    epoll_ctl(epoll, EPOLL_CTL_DEL, socket, nullptr);
    return 0;
  }
  epoll_event event{};
  event.events = epollEventsFor(what);
  event.data.fd = socket;
  if (epoll_ctl(epoll, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT)
    epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event);
  return 0;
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

void CurlTransferLoop::run() {
  std::array<epoll_event, kEventsPerWait> events{};
  std::vector<Transfer*> arrived;
  int running = 0;
  for (;;) {
    const int ready = epoll_wait(epoll_, events.data(), kEventsPerWait, waitMilliseconds());
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_) {
        uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
        continue;
      }
      int flags = 0;
      if (events[i].events & (EPOLLIN | EPOLLHUP)) flags |= CURL_CSELECT_IN;
      if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
      if (events[i].events & EPOLLERR) flags |= CURL_CSELECT_ERR;
      curl_multi_socket_action(multi_, fd, flags, &running);
    }
    if (timer_ && Clock::now() >= *timer_) {
      timer_.reset();
      curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    collectFinished();
    {
      std::lock_guard guard(mutex_);
      if (stopping_ && active_ == 0 && submitted_.empty()) return;
      arrived.assign(submitted_.begin(), submitted_.end());
      submitted_.clear();
    }
    for (Transfer* transfer : arrived) start(*transfer);
    if (!arrived.empty()) resizeCache();
  }
}

void CurlTransferLoop::start(Transfer& transfer) {
  curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
  budget_.started(*transfer.host, Clock::now());
  // Adding sets a timer that starts the transfer on the next pass of the loop.
  if (curl_multi_add_handle(multi_, transfer.easy) != CURLM_OK) {
    budget_.finished(*transfer.host, Clock::now());
    std::lock_guard guard(mutex_);
    transfer.result = CURLE_OUT_OF_MEMORY;
    transfer.done = true;
    transfer.finished.notify_one();
    return;
  }
  ++active_;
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

void CurlTransferLoop::finish(CURL* easy, CURLcode result) {
  Transfer* transfer = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
  curl_multi_remove_handle(multi_, easy);
  --active_;
  budget_.finished(*transfer->host, Clock::now());
  std::lock_guard guard(mutex_);
  transfer->result = result;
  transfer->done = true;
  transfer->finished.notify_one();
}

void CurlTransferLoop::resizeCache() {
  const std::size_t wanted = budget_.connectionsToKeep(Clock::now());
  if (wanted == cache_size_) return;
  cache_size_ = wanted;
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(wanted));
}

}  // namespace tv::aws
