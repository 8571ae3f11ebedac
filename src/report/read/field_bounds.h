#pragma once
// What the fields of a run log may hold, so that what the report keeps grows with the estate it
// reports and not with its input: an account id is twelve digits, as AWS makes them; a region and a
// resource type are short names, far below these bounds.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "utils/quote.h"

namespace tv::report {

inline constexpr std::size_t kMaxRegionBytes = 64;
inline constexpr std::size_t kMaxResourceTypeBytes = 256;

inline bool isAccountId(std::string_view text) {
  return text.size() == 12 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A field as an error shows it: quoted when short, else by its size alone.
inline std::string shownField(std::string_view text) {
  constexpr std::size_t kShown = 40;
  return text.size() <= kShown ? quote(text) : fmt::format("of {} bytes", text.size());
}

}  // namespace tv::report
