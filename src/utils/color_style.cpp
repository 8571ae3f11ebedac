/*
 * Turns a list of SGR codes into the escape sequence that starts a style and the one that ends it,
 * and puts text between them. The ending is derived code by code through resetCode.
 */
#include "utils/color_style.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "utils/color_output.h"

namespace tv {

ColorStyle::ColorStyle(std::initializer_list<Sgr> attributes) {
  for (Sgr attribute : attributes) codes_.push_back(static_cast<int>(attribute));
}

int resetCode(int code) {
  switch (code) {
    case 1:
    case 2: return 22;
    case 3: return 23;
    case 4: return 24;
    case 5:
    case 6: return 25;
    case 7: return 27;
    case 8: return 28;
    case 9: return 29;
    // Colours land here, and 0 ends every attribute, not just the colour.
    default: return 0;
  }
}

// An empty list gives "\x1b[m", which terminals treat as a reset.
std::string ColorStyle::openSequence() const { return fmt::format("\x1b[{}m", fmt::join(codes_, ";")); }

std::string ColorStyle::closeSequence() const {
  std::vector<int> resets;
  resets.reserve(codes_.size());
  // The codes 32 and 4 become 0 and 24, hence "\x1b[0;24m".
  for (int code : codes_) resets.push_back(resetCode(code));
  return fmt::format("\x1b[{}m", fmt::join(resets, ";"));
}

std::string ColorStyle::wrap(std::string_view text, bool color) const {
  if (!color) return std::string(text);
  return openSequence() + std::string(text) + closeSequence();
}

std::string ColorStyle::wrap(std::string_view text) const { return wrap(text, colorOutputEnabled()); }

}  // namespace tv
