#pragma once
// A transport that answers from a script instead of the network. Each answer is written as text:
//
//   503                      status line; "!" followed by a letter instead makes a transport error
//   Date: Tue, 15 Dec ...    header lines, up to an empty line
//                            (empty line)
//   {"__type": ...}          the body
//
// The answers are given in turn and the last one repeats.

#include <charconv>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "aws/http/http_client.h"

namespace tv::fuzz {

inline std::expected<aws::HttpResponse, aws::TransportError> parseAnswer(std::string_view text) {
  const auto line_end = text.find('\n');
  const std::string_view status_line = text.substr(0, line_end);
  text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
  if (status_line.starts_with("!")) {
    using Kind = aws::TransportErrorKind;
    static constexpr Kind kKinds[] = {Kind::Dns, Kind::Connect, Kind::Tls, Kind::Timeout, Kind::ConnectionLost, Kind::Other};
    const unsigned pick = status_line.size() > 1 ? static_cast<unsigned char>(status_line[1]) % 6 : 5;
    return std::unexpected(aws::TransportError{kKinds[pick], std::string(text)});
  }
  aws::HttpResponse response;
  response.status = 200;
  std::from_chars(status_line.data(), status_line.data() + status_line.size(), response.status);
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) break;
    const auto colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  response.body = std::string(text);
  return response;
}

class ScriptedHttp final : public aws::HttpClient {
 public:
  explicit ScriptedHttp(const std::vector<std::string_view>& answers) {
    for (auto answer : answers) answers_.push_back(parseAnswer(answer));
    if (answers_.empty()) answers_.push_back(aws::HttpResponse{200, {}, ""});
  }

  std::expected<aws::HttpResponse, aws::TransportError> send(const aws::HttpRequest&) override {
    std::lock_guard lock(mutex_);
    const auto& answer = answers_[std::min(sent_, answers_.size() - 1)];
    ++sent_;
    return answer;
  }

 private:
  std::vector<std::expected<aws::HttpResponse, aws::TransportError>> answers_;
  std::mutex mutex_;
  std::size_t sent_ = 0;
};

}  // namespace tv::fuzz
