#pragma once
// Colour styles for the console tables: ECMA-48 Select Graphic Rendition sequences.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>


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
  // The same, following the run's colour decision (utils/color_output.h).
  std::string wrap(std::string_view text) const;

  bool empty() const { return codes_.empty(); }

 private:
  std::vector<int> codes_;
};

// The code that ends one attribute: 24 ends underline, 22 bold or faint, 0 a colour, and so on.
int resetCode(int code);

}  // namespace tv
