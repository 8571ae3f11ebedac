#pragma once
// Colour for the console tables: ECMA-48 Select Graphic Rendition sequences, and the one decision,
// taken at start, whether standard output gets them at all.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "util/environment.h"

namespace tv {

// SGR attribute codes the tables use.
enum class Sgr : int { Underline = 4, FgGreen = 32, FgYellow = 33 };

// An ordered list of SGR attribute codes.
class ColorStyle {
 public:
  ColorStyle() = default;
  ColorStyle(std::initializer_list<Sgr> attributes);
  explicit ColorStyle(std::vector<int> codes) : codes_(std::move(codes)) {}

  // "\x1b[" + the codes joined by ";" + "m".
  std::string openSequence() const;
  // "\x1b[" + the reset code of each attribute, in the same order, joined by ";" + "m".
  std::string closeSequence() const;

  // `text` between the opening and closing sequences when `color` is true, else unchanged.
  std::string wrap(std::string_view text, bool color) const;
  // The same, following the run's colour decision.
  std::string wrap(std::string_view text) const;

  bool empty() const { return codes_.empty(); }

 private:
  std::vector<int> codes_;
};

// The code that ends one attribute: 24 ends underline, 22 bold or faint, 0 a colour, and so on.
int resetCode(int code);

// Whether output to `fd` should be coloured: not when NO_COLOR holds a non-empty value, not when
// TERM is exactly "dumb", not when `fd` is no terminal.
bool decideColorOutput(const Environment& env, int fd);

// The run's colour decision for standard output, taken from the process environment on the first
// call and fixed from then on. The run driver calls initColorOutput() once at start.
bool colorOutputEnabled();
inline void initColorOutput() { (void)colorOutputEnabled(); }

}  // namespace tv
