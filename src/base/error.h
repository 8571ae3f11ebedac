#pragma once
// The project's error value. Failures travel as std::expected<T, Error>; nothing is thrown across
// the project's interfaces.
//
// An Error has a message and an optional cause. Wrapping ("failed to list ECS clusters: %w")
// keeps the cause, and text() joins the chain: "failed to list ECS clusters: <cause text>".
// Errors that come from an AWS response also carry the AWS error code, HTTP status and request
// id; awsDetails() finds the outermost such details along the cause chain.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tv {

struct AwsErrorDetails {
  std::string code;        // the AWS error code, e.g. "AccessDeniedException"; empty when none
  int http_status = 0;     // 0 when no HTTP response was received
  std::string request_id;  // empty when the service gave none
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}
  Error(std::string message, AwsErrorDetails details)
      : message_(std::move(message)), aws_(std::move(details)) {}

  // Wraps `cause` under a formatted message, as "%w" does: text() is "<message>: <cause text>".
  template <typename... Args>
  static Error wrap(Error cause, fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...), std::move(cause));
  }

  const std::string& message() const noexcept { return message_; }
  const Error* cause() const noexcept { return cause_.get(); }

  // The full text, as "%v" shows it.
  std::string text() const;

  // The outermost AWS details along the cause chain, or nullptr.
  const AwsErrorDetails* awsDetails() const noexcept;
  // The AWS error code along the cause chain; empty when there is none.
  std::string_view awsCode() const noexcept;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  std::optional<AwsErrorDetails> aws_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

template <typename... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace tv

// fmt support: "{}" prints an Error's text, as "%v" does.
template <>
struct fmt::formatter<tv::Error> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const tv::Error& error, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(error.text(), ctx);
  }
};

#define TV_CONCAT_INNER(a, b) a##b
#define TV_CONCAT(a, b) TV_CONCAT_INNER(a, b)

// Returns the error of `expr` (a Result or Status) from the enclosing function.
#define TV_TRY(expr)                                               \
  do {                                                             \
    if (auto tv_try_result_ = (expr); !tv_try_result_)             \
      return std::unexpected(std::move(tv_try_result_).error());   \
  } while (0)

// Declares or assigns `lhs` from the value of `expr`, or returns its error.
#define TV_TRY_ASSIGN(lhs, expr) TV_TRY_ASSIGN_IMPL(TV_CONCAT(tv_try_value_, __LINE__), lhs, expr)
#define TV_TRY_ASSIGN_IMPL(tmp, lhs, expr)                  \
  auto tmp = (expr);                                        \
  if (!tmp) return std::unexpected(std::move(tmp).error()); \
  lhs = std::move(*tmp)
