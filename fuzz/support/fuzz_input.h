#pragma once
// The shape of every fuzz target's input: the first byte chooses what to exercise, and the rest is
// a text cut into pieces at each "\n%%\n" line. Starting inputs stay readable, and the fuzzer can move bytes
// between pieces with one mutation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tv::fuzz {

inline constexpr std::string_view kPieceSeparator = "\n%%\n";

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    selector_ = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (;;) {
      const auto cut = rest.find(kPieceSeparator);
      pieces_.push_back(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + kPieceSeparator.size());
    }
  }

  // One of `count` choices, taken from the first byte.
  unsigned choose(unsigned count) const { return selector_ % count; }
  // The piece at `index`, empty when the input has fewer pieces.
  std::string_view piece(std::size_t index) const { return index < pieces_.size() ? pieces_[index] : std::string_view(); }
  std::size_t pieces() const { return pieces_.size(); }
  // Every piece from `first` on.
  std::vector<std::string_view> piecesFrom(std::size_t first) const {
    if (first >= pieces_.size()) return {};
    return {pieces_.begin() + static_cast<std::ptrdiff_t>(first), pieces_.end()};
  }

 private:
  unsigned selector_ = 0;
  std::vector<std::string_view> pieces_;
};

// Splits `text` at every `separator`.
inline std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto cut = text.find(separator);
    pieces.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return pieces;
    text.remove_prefix(cut + 1);
  }
}

// A property of the code under test does not hold: stop, so that the fuzzer keeps the input.
[[noreturn]] inline void propertyBroken() { std::abort(); }

}  // namespace tv::fuzz
