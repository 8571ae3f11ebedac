#pragma once
// Lines of text, one at a time, each at most `maxLineBytes` long: the tab-separated names file is
// read this way, with no quoting at all. A line ends at LF; a CR before it is dropped; the last
// line may lack its LF. A UTF-8 byte-order mark at the start is skipped.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "report/read/byte_source.h"
#include "base/error.h"

namespace tv::report {

struct TextLine {
  std::string text;
  std::size_t line = 0;  // counted from 1
};

class LineReader {
 public:
  LineReader(ByteSource& source, std::string sourceName, std::size_t maxLineBytes);

  // The next line, or nothing at the end; fails on a read error and on a line longer than the
  // limit ("<source>:<line>: line longer than N bytes").
  Result<std::optional<TextLine>> next();

 private:
  Result<bool> refill();

  ByteSource& source_;
  std::string name_;
  std::size_t maxLineBytes_;
  std::array<char, 1 << 16> buffer_{};
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  bool atEnd_ = false;
  bool started_ = false;
  std::size_t line_ = 0;
};

}  // namespace tv::report
