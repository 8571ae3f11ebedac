#include "aws/http/curl_http_client.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "aws/http/local_server_for_tests.h"

namespace tv::aws {
namespace {

using testing::LocalServer;
using namespace std::chrono_literals;

HttpRequest get(std::string url) { return HttpRequest{"GET", std::move(url), {}, ""}; }

int connectionsSeen(HttpClient& client, const LocalServer& server) {
  auto stats = client.send(get(server.url("/stats")));
  if (!stats) return -1;
  return nlohmann::json::parse(stats->body)["connections"].get<int>();
}

TEST(CurlHttpClientTest, ReusesConnectionsAcrossRequestsAndThreads) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 25;
  std::atomic<int> ok = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRequestsEach; ++i) {
        auto response = client.send(HttpRequest{"POST", server.url("/hello"), {{"Content-Type", "text/plain"}}, "x"});
        if (response && response->status == 200 && response->body == "hello") ++ok;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok.load(), kThreads * kRequestsEach);
  // Connections follow the concurrency, not the number of requests.
  int connections = connectionsSeen(client, server);
  EXPECT_GE(connections, 1);
  EXPECT_LE(connections, kThreads + 1);
}

// URLs are kept parsed between requests: each request still goes where its own URL says, one
// parsed before or not (a query, another host's name for the same address), on the same handle.
TEST(CurlHttpClientTest, EachRequestGoesToItsOwnUrl) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  const std::string other = "http://localhost:" + std::to_string(server.port());
  const std::vector<std::pair<std::string, std::string>> sequence = {
      {server.url("/one"), "/one"},          {server.url("/two?page=2"), "/two?page=2"},
      {server.url("/one"), "/one"},          {other + "/one", "/one"},
      {server.url("/three"), "/three"},      {server.url("/one?page=3"), "/one?page=3"},
      {server.url("/three"), "/three"},
  };
  for (const auto& [url, target] : sequence) {
    auto answer = client.send(HttpRequest{"GET", url, {}, ""});
    ASSERT_TRUE(answer) << url << ": " << answer.error().message;
    EXPECT_EQ(answer->body, target) << url;
  }
}

// One thread's requests go through one kept handle: what a request set must not reach the next.
TEST(CurlHttpClientTest, EachRequestOfAKeptHandleIsSentAsItsOwn) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  struct Sent {
    HttpRequest request;
    std::string method;  // as the server saw it
  };
  const std::string url = server.url("/request");
  const std::vector<Sent> sequence = {
      {{"POST", url, {{"Content-Type", "application/x-amz-json-1.1"}, {"X-Amz-Target", "A.B"}}, "{\"a\":1}"}, "POST"},
      {{"GET", url, {{"X-Amz-Date", "20250101T000000Z"}}, ""}, "GET"},
      {{"HEAD", url, {}, ""}, "HEAD"},
      {{"PUT", url, {{"Content-Type", "text/plain"}}, "put body"}, "PUT"},
      {{"GET", url, {{"Accept", "application/json"}}, ""}, "GET"},
      {{"POST", url, {}, "form=1"}, "POST"},
  };
  for (const auto& [request, method] : sequence) {
    auto answer = client.send(request);
    ASSERT_TRUE(answer) << request.method << ": " << answer.error().message;
    ASSERT_EQ(answer->status, 200) << request.method;
    if (method == "HEAD") {
      EXPECT_EQ(answer->header("X-Method"), "HEAD");
      EXPECT_EQ(answer->body, "");
      continue;
    }
    auto seen = nlohmann::json::parse(answer->body);
    EXPECT_EQ(seen["method"], method);
    EXPECT_EQ(seen["body"], request.body) << method;
    std::map<std::string, std::string> headers;
    for (const auto& header : seen["headers"]) headers[header[0].get<std::string>()] = header[1].get<std::string>();
    std::map<std::string, std::string> expected = {{"Host", "127.0.0.1:" + std::to_string(server.port())},
                                                   {"Accept-Encoding", "gzip"}};
    for (const auto& [name, value] : request.headers) expected[name] = value;
    if (!request.body.empty()) expected["Content-Length"] = std::to_string(request.body.size());
    // libcurl's own Accept, Expect and form Content-Type are left out; the request's own kept.
    EXPECT_EQ(headers, expected) << method;
  }
}

TEST(CurlHttpClientTest, KeepsAConnectionPerHostAndConcurrentRequestBetweenBursts) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  constexpr int kConcurrent = 8;
  const std::vector<std::string> hosts = {"127.0.0.1", "localhost"};  // two hosts, one server
  std::atomic<int> ok = 0;
  for (int burst = 0; burst < 3; ++burst) {
    for (const auto& host : hosts) {
      std::vector<std::thread> threads;
      for (int t = 0; t < kConcurrent; ++t) {
        threads.emplace_back([&] {
          auto response = client.send(get("http://" + host + ":" + std::to_string(server.port()) + "/slow"));
          if (response && response->body == "slow") ++ok;
        });
      }
      for (auto& thread : threads) thread.join();
    }
  }
  EXPECT_EQ(ok.load(), 3 * kConcurrent * static_cast<int>(hosts.size()));
  // The first burst opens them; every later burst finds them idle in the cache.
  EXPECT_EQ(connectionsSeen(client, server), kConcurrent * static_cast<int>(hosts.size()));
}

TEST(CurlHttpClientTest, SendsABatchSideBySideAndAnswersInItsOrder) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  // The slow ones end last: answers in the order they came would put the echoes first.
  const std::vector<HttpRequest> batch = {get(server.url("/slow")), get(server.url("/first")), get(server.url("/slow")),
                                          get(server.url("/second")), get(server.url("/slow")), get(server.url("/slow"))};
  auto outcomes = client.sendAll(batch);
  ASSERT_EQ(outcomes.size(), batch.size());
  const std::vector<std::string> expected = {"slow", "/first", "slow", "/second", "slow", "slow"};
  for (std::size_t i = 0; i < batch.size(); ++i) {
    ASSERT_TRUE(outcomes[i]) << i << ": " << outcomes[i].error().message;
    EXPECT_EQ(outcomes[i]->status, 200);
    EXPECT_EQ(outcomes[i]->body, expected[i]) << i;
  }
  // In flight together, the four slow ones needed a connection each; one after another they
  // would have used one.
  EXPECT_GE(connectionsSeen(client, server), 4);
  EXPECT_TRUE(client.sendAll({}).empty());
}

TEST(CurlHttpClientTest, AFailedMemberOfABatchLeavesTheOthersTheirAnswers) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  TransportOptions options;
  options.ca_bundle = "/nonexistent/ca.pem";  // refused before any transfer: https fails at once
  CurlHttpClient client(options);
  const std::vector<HttpRequest> batch = {get(server.url("/hello")), get(server.url("/drop")),
                                          get(server.url("/hello", "https")), get(server.url("/slow"))};
  auto outcomes = client.sendAll(batch);
  ASSERT_EQ(outcomes.size(), batch.size());
  ASSERT_TRUE(outcomes[0]);
  EXPECT_EQ(outcomes[0]->body, "hello");
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(outcomes[1].error().kind, TransportErrorKind::ConnectionLost);
  ASSERT_FALSE(outcomes[2]);
  EXPECT_EQ(outcomes[2].error().kind, TransportErrorKind::Tls);
  EXPECT_EQ(outcomes[2].error().message, client.send(batch[2]).error().message);
  ASSERT_TRUE(outcomes[3]);
  EXPECT_EQ(outcomes[3]->body, "slow");
}

TEST(CurlHttpClientTest, TheSharedTransportIsOnePerTrustStore) {
  EXPECT_EQ(sharedHttpClient(), sharedHttpClient(""));
  EXPECT_NE(sharedHttpClient(), sharedHttpClient("/nonexistent/ca.pem"));
}

TEST(CurlHttpClientTest, ReturnsStatusHeadersAndBodyOfNon2xxAnswersAsResponses) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  auto response = client.send(get(server.url("/some/where?x=1")));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "/some/where?x=1");
  EXPECT_EQ(response->header("content-length"), "15");
}

TEST(CurlHttpClientTest, DetectsAStalledConnection) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  TransportOptions options;
  options.stall_time = 1s;
  CurlHttpClient client(options);
  auto response = client.send(get(server.url("/stall")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, TransportErrorKind::Timeout);
  EXPECT_NE(response.error().message.find("timed out"), std::string::npos) << response.error().message;
}

using SteadyClock = std::chrono::steady_clock;

// Runs under testdata/with_unanswering_resolver.py (its own CTest entry), which makes every DNS
// lookup of this process wait for the resolver's timeout; skipped elsewhere.
TEST(CurlHttpClientTest, ALookupThatIsNeverAnsweredCostsOnlyItsOwnRequestTheConnectTimeout) {
  const char* resolverSeconds = std::getenv("TV_UNANSWERING_RESOLVER_SECONDS");
  if (resolverSeconds == nullptr) GTEST_SKIP() << "needs a resolver that never answers";
  const auto resolverTimeout = std::chrono::seconds(std::atoi(resolverSeconds));
  LocalServer server;
  ASSERT_TRUE(server.ready());
  TransportOptions options;
  options.connect_timeout = 1s;
  CurlHttpClient client(options);

  std::atomic<bool> lookupEnded = false;
  std::expected<HttpResponse, TransportError> unanswered;
  SteadyClock::duration lookupTook{};
  std::thread lookup([&] {
    const auto start = SteadyClock::now();
    unanswered = client.send(get("http://unanswered.tallyvane.test/"));
    lookupTook = SteadyClock::now() - start;
    lookupEnded = true;
  });
  // Requests to a host that answers go on while the lookup runs and after it was given up (while
  // the resolver's own thread still waits for an answer).
  SteadyClock::duration slowest{};
  const auto answered = [&] {
    const auto start = SteadyClock::now();
    auto response = client.send(get(server.url("/hello")));
    slowest = std::max(slowest, SteadyClock::now() - start);
    return response && response->body == "hello";
  };
  int requests = 0;
  while (!lookupEnded) {
    EXPECT_TRUE(answered());
    ++requests;
    std::this_thread::sleep_for(50ms);
  }
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(answered());
  lookup.join();

  const auto ms = [](SteadyClock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::cout << "lookup given up after " << ms(lookupTook) << " ms; slowest of " << requests + 5
            << " other requests " << ms(slowest) << " ms\n";
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().kind, TransportErrorKind::Timeout);
  EXPECT_LT(lookupTook, resolverTimeout / 2);
  EXPECT_LT(slowest, resolverTimeout / 2);
  EXPECT_TRUE(unanswered.error().message.starts_with("request to unanswered.tallyvane.test port 80 timed out after "))
      << unanswered.error().message;
}

// The attempt's total bound at its real rate, after a grace shortened from a minute to a second.
TEST(CurlHttpClientTest, EndsATricklingAnswerButNotASlowSteadyOne) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  TransportOptions options;
  options.rate_grace = 1s;
  CurlHttpClient client(options);
  ASSERT_EQ(options.min_average_bytes_per_second, 16u * 1024);

  // 128 KiB at 80 KiB/s: past the grace, but well above the minimum rate.
  auto steady = client.send(get(server.url("/paced/131072")));
  ASSERT_TRUE(steady) << steady.error().message;
  EXPECT_EQ(steady->body.size(), 131072u);

  // 20 bytes/s of an announced 100 MB: ends a second or so after the grace (the server would go
  // on for 30 s), as a timeout, which the retry rules retry.
  const auto start = SteadyClock::now();
  auto trickle = client.send(get(server.url("/trickle")));
  const auto took = SteadyClock::now() - start;
  ASSERT_FALSE(trickle);
  EXPECT_EQ(trickle.error().kind, TransportErrorKind::Timeout);
  EXPECT_LT(took, 15s);
  const std::string prefix = "request to 127.0.0.1 port " + std::to_string(server.port()) + " timed out after ";
  EXPECT_TRUE(trickle.error().message.starts_with(prefix)) << trickle.error().message;
  EXPECT_TRUE(trickle.error().message.ends_with(" bytes, less than 16 KiB/s on average after the first 1 s"))
      << trickle.error().message;
}

TEST(CurlHttpClientTest, NamesConnectionFailures) {
  // A port that was just free: nothing listens there.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(probe);

  CurlHttpClient client;
  auto refused = client.send(get("http://127.0.0.1:" + std::to_string(port) + "/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TransportErrorKind::Connect);
  EXPECT_EQ(refused.error().message, "connect to 127.0.0.1 port " + std::to_string(port) + " failed: Connection refused");

  LocalServer server;
  ASSERT_TRUE(server.ready());
  auto dropped = client.send(get(server.url("/drop")));
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().kind, TransportErrorKind::ConnectionLost);
  EXPECT_TRUE(dropped.error().message.starts_with("connection to 127.0.0.1 port " + std::to_string(server.port()) +
                                                  " lost: "))
      << dropped.error().message;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(CurlHttpClientTest, WithoutAFreeDescriptorEveryRequestFailsAtOnceWithTheReason) {
  // The sanitizers' runtime checks open descriptors of their own (UBSan probes memory through a
  // pipe) and report a false error when none is left.
  if (kSanitized) GTEST_SKIP() << "needs descriptors the sanitizer runtime would take";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowestFree);  // no descriptor can be opened
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<std::expected<HttpResponse, TransportError>> results;
  {
    CurlHttpClient client;
    for (int i = 0; i < 2; ++i) results.push_back(client.send(get("http://127.0.0.1:9/")));
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, TransportErrorKind::Other);
    EXPECT_EQ(result.error().message,
              "request to 127.0.0.1 port 9 failed: the transfer loop could not start: epoll_create1: Too many open files");
  }
}

// Under the sanitizers, shadow memory and quarantines make the peak meaningless.
long peakResidentMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

TEST(CurlHttpClientTest, OversizedAnswersEndInAnErrorNotInExhaustedMemory) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlHttpClient client;
  const std::string where = "127.0.0.1 port " + std::to_string(server.port());
  // 1 MiB on the wire, 1 GiB once decompressed: the transfer stops at the 128 MiB limit.
  auto bomb = client.send(get(server.url("/gzip-bomb")));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().kind, TransportErrorKind::TooLarge);
  EXPECT_EQ(bomb.error().message, "the answer from " + where + " is larger than 128 MiB");
  // Unbounded, the body alone would take 1 GiB.
  if (!kSanitized) {
    EXPECT_LT(peakResidentMiB(), 512);
  }

  // An announced length above the limit fails before any of the body is read.
  auto announced = client.send(get(server.url("/huge-length")));
  ASSERT_FALSE(announced);
  EXPECT_EQ(announced.error().kind, TransportErrorKind::TooLarge);
  EXPECT_EQ(announced.error().message, "the answer from " + where + " is larger than 128 MiB");

  // The connection pool is none the worse for it.
  auto after = client.send(get(server.url("/hello")));
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->body, "hello");
}

TEST(CurlHttpClientTest, TakesAnAnswerUpToTheConfiguredLimit) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  TransportOptions options;
  options.max_body_bytes = 64 * 1024;
  CurlHttpClient client(options);
  auto exact = client.send(get(server.url("/bytes/65536")));
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->body.size(), 65536u);
  auto over = client.send(get(server.url("/bytes/65537")));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, TransportErrorKind::TooLarge);
  EXPECT_TRUE(over.error().message.ends_with(" is larger than 64 KiB")) << over.error().message;
}

// A CA and a server certificate for 127.0.0.1 and localhost, made with the openssl CLI.
struct TestCertificates {
  std::filesystem::path dir;
  bool made = false;

  TestCertificates() {
    dir = std::filesystem::temp_directory_path() / ("tv-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    const std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=tallyvane test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf";
    made = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
  }
  ~TestCertificates() { std::filesystem::remove_all(dir); }
};

TEST(CurlHttpClientTest, VerifiesTlsAgainstTheConfiguredCaBundle) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.made);
  LocalServer server({"--cert", (certificates.dir / "server.pem").string(), "--key",
                      (certificates.dir / "server.key").string()});
  ASSERT_TRUE(server.ready());

  TransportOptions trusting;
  trusting.ca_bundle = (certificates.dir / "ca.pem").string();
  CurlHttpClient withBundle(trusting);
  auto ok = withBundle.send(get(server.url("/hello", "https")));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->body, "hello");

  CurlHttpClient systemTrust;
  auto rejected = systemTrust.send(get(server.url("/hello", "https")));
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().kind, TransportErrorKind::Tls);
  EXPECT_TRUE(rejected.error().message.starts_with("TLS connection to 127.0.0.1 port")) << rejected.error().message;
  EXPECT_NE(rejected.error().message.find("certificate"), std::string::npos) << rejected.error().message;
}

TEST(CurlHttpClientTest, ResumesTheTlsSessionWhenItMustReconnect) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.made);
  LocalServer server({"--cert", (certificates.dir / "server.pem").string(), "--key",
                      (certificates.dir / "server.key").string()});
  ASSERT_TRUE(server.ready());
  TransportOptions trusting;
  trusting.ca_bundle = (certificates.dir / "ca.pem").string();
  CurlHttpClient client(trusting);
  ASSERT_TRUE(client.send(get(server.url("/hello", "https"))));
  EXPECT_FALSE(client.send(get(server.url("/drop", "https"))));  // the server closes the connection
  auto stats = client.send(get(server.url("/stats", "https")));
  ASSERT_TRUE(stats) << stats.error().message;
  auto figures = nlohmann::json::parse(stats->body);
  // libcurl sends a request that a reused connection lost once more on a new connection, so the
  // drop costs two connections; every connection after the first resumed the session.
  EXPECT_EQ(figures["connections"].get<int>(), 3);
  EXPECT_EQ(figures["resumed"].get<int>(), 2);
}

TEST(CurlHttpClientTest, UsesProxiesAsTheEnvironmentSetsThem) {
  if (std::getenv("http_proxy") != nullptr || std::getenv("NO_PROXY") != nullptr || std::getenv("no_proxy") != nullptr)
    GTEST_SKIP() << "the process environment already sets a proxy";
  LocalServer proxy;
  ASSERT_TRUE(proxy.ready());
  const std::string proxyUrl = proxy.url("");
  const std::string target = "http://tallyvane-proxy-check.invalid/path?q=1";

  // Upper-case HTTP_PROXY, which libcurl itself ignores for http URLs.
  CurlHttpClient upper({}, MapEnvironment({{"HTTP_PROXY", proxyUrl}}));
  auto viaUpper = upper.send(get(target));
  ASSERT_TRUE(viaUpper) << viaUpper.error().message;
  EXPECT_EQ(viaUpper->body, target);  // the proxy saw the absolute URL

  // Loopback is never proxied.
  auto direct = upper.send(get(proxy.url("/direct")));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->body, "/direct");

  // Lower-case http_proxy is read by libcurl from the process environment.
  ::setenv("http_proxy", proxyUrl.c_str(), 1);
  CurlHttpClient lower;
  auto viaLower = lower.send(get(target));
  ::unsetenv("http_proxy");
  ASSERT_TRUE(viaLower) << viaLower.error().message;
  EXPECT_EQ(viaLower->body, target);
}

}  // namespace
}  // namespace tv::aws
