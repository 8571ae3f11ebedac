#pragma once
// Shared pieces of the service records. Members keep the AWS model's names; std::optional keeps
// "absent" apart from "present but empty" wherever a caller tells them apart (every NextToken).

#include <chrono>
#include <optional>
#include <string>

namespace tv::aws {

using Timestamp = std::chrono::system_clock::time_point;

}  // namespace tv::aws
