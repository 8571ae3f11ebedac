#include "aws/http/curl_http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "aws/http/ca_bundle.h"
#include "aws/http/curl_transfer_loop.h"
#include "aws/http/response_header.h"
#include "aws/http/uri.h"
#include "base/byte_size.h"

namespace tv::aws {

namespace {

// Addresses of the instance-metadata and container-credential services and loopback: never sent
// through a proxy.
constexpr std::string_view kNeverProxied =
    "169.254.169.254,169.254.170.2,169.254.170.23,fd00:ec2::254,fd00:ec2::23,127.0.0.1,localhost,::1";

// Handles kept for the next requests: as many as a sweep has in flight at its busiest, so that a
// handle is made once and not again for each swing of the requests in flight (making one and
// setting its lasting options costs some 10,000 instructions; a used one holds libcurl's state
// and its 16 KiB read buffer).
constexpr std::size_t kMaxIdleHandles = 512;

// How many URLs a transport keeps parsed: far more than the endpoints of a run (a service's
// endpoint in each region), and a bound should requests name ever new ones.
constexpr std::size_t kMaxParsedUrls = 1024;

// The compression answers may come in, which libcurl undoes: the one AWS's services use. (Every
// byte of the request's head costs libcurl 7.88 a formatted write of its own.)
constexpr const char* kAcceptedEncodings = "gzip";

// A connection idle for longer is closed rather than reused: under the idle timeouts of AWS's
// front ends, and longer than a sweep takes to come back to a region's hosts.
constexpr std::chrono::seconds kConnectionIdleLimit{50};

// Requests to the same scheme, host and port can share connections.
std::string connectionKey(const std::string& url) {
  auto parsed = parseUrl(url);
  if (!parsed) return url;
  return parsed->scheme + "://" + parsed->host + ":" + std::to_string(parsed->port);
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whether any variable libcurl reads its proxies from is set. Without one, telling libcurl there is
// no proxy spares it reading the environment and matching the host against the no-proxy list
// on every transfer.
bool environmentNamesProxies(const Environment& env) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (env.getNonEmpty(name)) return true;
  }
  return false;
}

std::string noProxyList(const Environment& env) {
  auto user = env.getNonEmpty("no_proxy");
  if (!user) user = env.getNonEmpty("NO_PROXY");
  if (!user) return std::string(kNeverProxied);
  if (*user == "*") return "*";
  return *user + "," + std::string(kNeverProxied);
}

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// Named, not anonymous: CurlHttpClient::Prepared holds them.
namespace curl_request {

struct ResponseSink {
  HttpResponse response;
  std::size_t max_body_bytes = 0;
  bool expects_body = true;  // not for HEAD, whose Content-Length is that of a GET
  bool too_large = false;
  // The attempt's total bound (TransportOptions::rate_grace and min_average_bytes_per_second).
  SteadyClock::time_point started;
  std::chrono::seconds rate_grace{};
  std::size_t min_average_bytes_per_second = 0;
  bool too_slow = false;
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace curl_request

namespace {

using curl_request::HeaderList;
using curl_request::ResponseSink;

// libcurl calls this at least once a second while a transfer runs (the stall rule keeps a timer
// for it); returning non-zero ends the transfer (CURLE_ABORTED_BY_CALLBACK).
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& sink = *static_cast<ResponseSink*>(user);
  const auto beyondGrace = std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - sink.started) - sink.rate_grace;
  if (beyondGrace.count() <= 0) return 0;
  const auto owed = static_cast<curl_off_t>(sink.min_average_bytes_per_second) * beyondGrace.count();
  sink.too_slow = received + sent < owed;
  return sink.too_slow ? 1 : 0;
}

// Returning less than was given makes libcurl end the transfer (CURLE_WRITE_ERROR).
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<ResponseSink*>(user);
  auto& body = sink.response.body;
  const std::size_t length = size * count;
  if (length > sink.max_body_bytes - body.size()) {
    sink.too_large = true;
    return 0;
  }
  // Grows as a string would, but never beyond the limit.
  if (body.size() + length > body.capacity())
    body.reserve(std::min(sink.max_body_bytes, std::max(body.size() + length, 2 * body.capacity())));
  body.append(data, length);
  return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<ResponseSink*>(user);
  auto& response = sink.response;
  const HeaderLine line = parseHeaderLine(std::string_view(data, size * count));
  if (line.kind == HeaderLineKind::StatusLine) {
    response.headers.clear();  // a new response (after 100 Continue or a proxy's CONNECT answer)
    return size * count;
  }
  if (line.kind != HeaderLineKind::Field) return size * count;
  // A Content-Length above the limit ends the transfer before any of the body is read.
  if (sink.expects_body && announcesMoreThan(line, sink.max_body_bytes)) {
    sink.too_large = true;
    return 0;
  }
  response.headers.emplace_back(std::string(line.name), std::string(line.value));
  return size * count;
}

TransportErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportErrorKind::Dns;
    case CURLE_COULDNT_CONNECT:
      return TransportErrorKind::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return TransportErrorKind::Tls;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportErrorKind::Timeout;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TransportErrorKind::ConnectionLost;
    default:
      return TransportErrorKind::Other;
  }
}

std::string systemErrorText(long osErrno) {
  char buffer[256] = {};
  return strerror_r(static_cast<int>(osErrno), buffer, sizeof buffer);
}

// "<host> port <port>", as the messages name where a request went.
std::string hostAndPort(const HttpRequest& request) {
  auto url = parseUrl(request.url);
  return url ? fmt::format("{} port {}", url->host, url->port) : "(unknown host)";
}

long long millisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

TransportError describeFailure(CURL* handle, CURLcode code, const char* errorBuffer, const HttpRequest& request,
                               SteadyClock::time_point started) {
  std::string host = "(unknown host)";
  int port = 0;
  if (auto url = parseUrl(request.url)) {
    host = url->host;
    port = url->port;
  }
  std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  long osErrno = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
  const auto kind = kindOf(code);
  std::string message;
  switch (kind) {
    case TransportErrorKind::Dns:
      message = code == CURLE_COULDNT_RESOLVE_PROXY ? fmt::format("could not resolve proxy: {}", detail)
                                                    : fmt::format("could not resolve host {}: {}", host, detail);
      break;
    case TransportErrorKind::Connect:
      message = fmt::format("connect to {} port {} failed: {}", host, port,
                            osErrno != 0 ? systemErrorText(osErrno) : detail);
      break;
    case TransportErrorKind::Tls:
      message = fmt::format("TLS connection to {} port {} failed: {}", host, port, detail);
      break;
    case TransportErrorKind::Timeout:
      // libcurl's own text counts from when it started the timer, not what the request waited.
      message = fmt::format("request to {} port {} timed out after {} ms: {}", host, port, millisecondsSince(started),
                            detail);
      break;
    case TransportErrorKind::ConnectionLost:
      message = fmt::format("connection to {} port {} lost: {}", host, port, detail);
      break;
    case TransportErrorKind::TooLarge:  // the callbacks' verdict (tooLarge), never a libcurl code
    case TransportErrorKind::Other:
      message = fmt::format("request to {} port {} failed: {}", host, port, detail);
      break;
  }
  return TransportError{kind, std::move(message)};
}

TransportError tooLarge(const HttpRequest& request, std::size_t limit) {
  const std::string where = hostAndPort(request);
  return TransportError{TransportErrorKind::TooLarge,
                        fmt::format("the answer from {} is larger than {}", where, formatByteSize(limit))};
}

// The transfer loop could not run the request (CurlTransferLoop::perform).
TransportError loopFailure(const HttpRequest& request, const std::string& failure) {
  const std::string where = hostAndPort(request);
  return TransportError{TransportErrorKind::Other, fmt::format("request to {} failed: {}", where, failure)};
}

TransportError tooSlow(CURL* handle, const HttpRequest& request, const ResponseSink& sink) {
  const std::string where = hostAndPort(request);
  curl_off_t received = 0;
  curl_off_t sent = 0;
  curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
  return TransportError{
      TransportErrorKind::Timeout,
      fmt::format("request to {} timed out after {} ms: it moved {} bytes, less than {}/s on average after the first {} s",
                  where, millisecondsSince(sink.started), received + sent,
                  formatByteSize(sink.min_average_bytes_per_second), sink.rate_grace.count())};
}

}  // namespace

struct CurlHttpClient::Impl {
  TransportOptions options;
  std::string refused_bundle;  // why the CA bundle is not handed to libcurl; empty when it is
  std::string no_proxy;
  std::string http_proxy_fallback;  // HTTP_PROXY when http_proxy is unset
  bool no_proxy_anywhere = false;   // no variable names a proxy
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex pool_mutex;
  std::vector<CURL*> idle;
  // URLs parsed once for all their requests: libcurl is handed the parsed form (CURLOPT_CURLU)
  // and copies it instead of parsing and rebuilding the text for every transfer. Kept until the
  // transport goes, so a transfer's URL never goes while in use. Only URLs without a query:
  // those with one carry page tokens and seldom come back.
  struct KnownUrl {
    CURLU* parsed = nullptr;
    std::string connection_key;  // connectionKey(url)
  };
  std::shared_mutex known_mutex;
  std::unordered_map<std::string, KnownUrl> known_urls;
  std::unique_ptr<CurlTransferLoop> transfers;

  // What is known of `url`; without a parsed form (with a query, when the bound is reached, or
  // when it does not parse) libcurl parses the text, and says why it does not parse.
  KnownUrl knownUrl(const std::string& url) {
    if (url.find('?') != std::string::npos) return {nullptr, connectionKey(url)};
    {
      std::shared_lock guard(known_mutex);
      if (auto known = known_urls.find(url); known != known_urls.end()) return known->second;
      if (known_urls.size() >= kMaxParsedUrls) return {nullptr, connectionKey(url)};
    }
    KnownUrl fresh{curl_url(), connectionKey(url)};
    // The flags libcurl parses a URL given as text with.
    if (fresh.parsed == nullptr ||
        curl_url_set(fresh.parsed, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
      curl_url_cleanup(fresh.parsed);
      return {nullptr, std::move(fresh.connection_key)};
    }
    std::unique_lock guard(known_mutex);
    auto [entry, added] = known_urls.try_emplace(url, fresh);
    if (!added) curl_url_cleanup(fresh.parsed);  // another thread parsed it meanwhile
    return entry->second;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->share_locks[data].unlock(); }

  CURL* acquire() {
    {
      std::lock_guard guard(pool_mutex);
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        return handle;
      }
    }
    CURL* handle = curl_easy_init();
    if (handle != nullptr) setLastingOptions(handle);
    return handle;
  }

  // The options every request of the handle shares, set when the handle is made: setting them
  // again for every request (after a curl_easy_reset) cost libcurl a copy of each text option and
  // a parse of the protocol list per request.
  void setLastingOptions(CURL* handle) const {
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A lookup given up at the connect timeout leaves its resolver thread to end on its own. Without
    // this, libcurl waits for that thread (for as long as the system resolver takes) on the one
    // thread that runs every transfer.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    // HTTP/1.1 as the SDKs speak it, one request per connection at a time.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, static_cast<long>(kConnectionIdleLimit.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, options.stall_bytes_per_second);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_time.count()));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, kAcceptedEncodings);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_bundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_bundle.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
  }

  void release(CURL* handle) {
    std::lock_guard guard(pool_mutex);
    if (idle.size() < kMaxIdleHandles) {
      idle.push_back(handle);
      return;
    }
    curl_easy_cleanup(handle);
  }
};

CurlHttpClient::CurlHttpClient(TransportOptions options, const Environment& env) : impl_(std::make_unique<Impl>()) {
  globalInit();
  impl_->options = std::move(options);
  if (!impl_->options.ca_bundle.empty()) {
    if (auto checked = checkCaBundle(impl_->options.ca_bundle); !checked) impl_->refused_bundle = checked.error().text();
  }
  impl_->no_proxy = noProxyList(env);
  impl_->no_proxy_anywhere = !environmentNamesProxies(env);
  if (!env.getNonEmpty("http_proxy")) impl_->http_proxy_fallback = env.getNonEmpty("HTTP_PROXY").value_or("");
  impl_->share = curl_share_init();
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  impl_->transfers = std::make_unique<CurlTransferLoop>(kConnectionIdleLimit, connectionCeilingForProcess());
}

CurlHttpClient::~CurlHttpClient() {
  impl_->transfers.reset();
  for (CURL* handle : impl_->idle) curl_easy_cleanup(handle);
  curl_share_cleanup(impl_->share);
  for (auto& [url, known] : impl_->known_urls) curl_url_cleanup(known.parsed);
}

// One request on its way: the handle and everything libcurl was given a pointer to, which must not
// move until the transfer has ended.
struct CurlHttpClient::Prepared {
  Prepared(Impl& owner, const HttpRequest& toSend) : impl(owner), request(toSend) {}
  ~Prepared() {
    if (handle != nullptr) impl.release(handle);
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  Impl& impl;
  const HttpRequest& request;
  CURL* handle = nullptr;
  std::string host;  // connectionKey(request.url)
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_request::ResponseSink sink;
  curl_request::HeaderList headers;
  std::expected<CURLcode, std::string> performed = CURLE_OK;  // how the transfer ended
};

std::optional<TransportError> CurlHttpClient::prepare(Prepared& prepared) const {
  const HttpRequest& request = prepared.request;
  if (!impl_->refused_bundle.empty() && request.url.starts_with("https://"))
    return TransportError{TransportErrorKind::Tls, impl_->refused_bundle};
  prepared.handle = impl_->acquire();
  if (prepared.handle == nullptr) return TransportError{TransportErrorKind::Other, "could not create a libcurl handle"};
  CURL* handle = prepared.handle;
  auto known = impl_->knownUrl(request.url);
  prepared.host = std::move(known.connection_key);

  const auto& options = impl_->options;
  ResponseSink& sink = prepared.sink;
  sink.max_body_bytes = options.max_body_bytes;
  sink.expects_body = request.method != "HEAD";
  sink.rate_grace = options.rate_grace;
  sink.min_average_bytes_per_second = options.min_average_bytes_per_second;

  // Everything that differs between requests is set anew here, the rest lasts (setLastingOptions).
  // The text too: libcurl uses it when it must send the request again on a new connection.
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_CURLU, known.parsed);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, prepared.errorBuffer);
  const bool viaProxyFallback = !impl_->http_proxy_fallback.empty() && request.url.starts_with("http://");
  // An empty proxy is none; a null one is libcurl's own choice from the environment.
  const char* proxy = viaProxyFallback ? impl_->http_proxy_fallback.c_str() : impl_->no_proxy_anywhere ? "" : nullptr;
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);

  HeaderList& headers = prepared.headers;
  bool hasContentType = false;
  bool hasAccept = false;
  std::string line;
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "content-type") == 0) hasContentType = true;
    if (strcasecmp(name.c_str(), "accept") == 0) hasAccept = true;
    line.assign(name);
    if (value.empty()) line.push_back(';');
    else line.append(": ").append(value);
    headers.add(line);
  }
  // libcurl's own lines that no AWS service reads.
  if (!hasAccept) headers.add("Accept:");
  headers.add("Expect:");
  if (!hasContentType) headers.add("Content-Type:");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);

  // The method last: a body given sets the method to POST, and GET and HEAD undo what an earlier
  // request of the handle set.
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    if (request.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  sink.started = SteadyClock::now();
  return std::nullopt;
}

std::expected<HttpResponse, TransportError> CurlHttpClient::finish(Prepared& prepared) const {
  const HttpRequest& request = prepared.request;
  CURL* handle = prepared.handle;
  ResponseSink& sink = prepared.sink;
  const auto& options = impl_->options;
  if (!prepared.performed) return std::unexpected(loopFailure(request, prepared.performed.error()));
  const CURLcode code = *prepared.performed;
  if (sink.too_large) return std::unexpected(tooLarge(request, options.max_body_bytes));
  if (sink.too_slow) return std::unexpected(tooSlow(handle, request, sink));
  if (code != CURLE_OK) return std::unexpected(describeFailure(handle, code, prepared.errorBuffer, request, sink.started));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  sink.response.status = static_cast<int>(status);
  return std::move(sink.response);
}

std::expected<HttpResponse, TransportError> CurlHttpClient::send(const HttpRequest& request) {
  Prepared prepared(*impl_, request);
  if (auto refused = prepare(prepared)) return std::unexpected(std::move(*refused));
  prepared.performed = impl_->transfers->perform(prepared.handle, prepared.host);
  return finish(prepared);
}

std::vector<std::expected<HttpResponse, TransportError>> CurlHttpClient::sendAll(std::span<const HttpRequest> requests) {
  // Prepared requests hold the buffers libcurl writes to: they stay where they are.
  std::vector<std::unique_ptr<Prepared>> prepared;
  std::vector<std::optional<TransportError>> refused;
  std::vector<CurlTransferLoop::Order> orders;
  prepared.reserve(requests.size());
  refused.reserve(requests.size());
  orders.reserve(requests.size());
  for (const HttpRequest& request : requests) {
    auto& one = *prepared.emplace_back(std::make_unique<Prepared>(*impl_, request));
    refused.push_back(prepare(one));
    if (!refused.back()) orders.push_back({one.handle, &one.host});
  }
  auto performed = impl_->transfers->performAll(orders);
  std::vector<std::expected<HttpResponse, TransportError>> outcomes;
  outcomes.reserve(requests.size());
  auto result = performed.begin();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (refused[i]) {
      outcomes.emplace_back(std::unexpected(std::move(*refused[i])));
      continue;
    }
    prepared[i]->performed = std::move(*result++);
    outcomes.push_back(finish(*prepared[i]));
  }
  return outcomes;
}

std::shared_ptr<HttpClient> sharedHttpClient(const std::string& caBundle) {
  static std::mutex mutex;
  // Never destroyed: a transport must outlive every client, including those released while the
  // process exits.
  static auto* transports = new std::map<std::string, std::shared_ptr<HttpClient>>();
  std::lock_guard guard(mutex);
  auto& transport = (*transports)[caBundle];
  if (!transport) {
    TransportOptions options;
    options.ca_bundle = caBundle;
    transport = std::make_shared<CurlHttpClient>(std::move(options));
  }
  return transport;
}

}  // namespace tv::aws
