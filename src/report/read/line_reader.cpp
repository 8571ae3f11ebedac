/*
 * Builds lines byte by byte from a fixed buffer, which next() has refilled whenever it is used up,
 * so a line may span several reads. A read of zero bytes is remembered as the end, and the source
 * is not read again.
 */
#include "report/read/line_reader.h"

#include <fmt/format.h>

#include "report/read/input_position.h"

namespace tv::report {

LineReader::LineReader(ByteSource& source, std::string sourceName, std::size_t maxLineBytes)
    : source_(source), name_(std::move(sourceName)), maxLineBytes_(maxLineBytes) {}

Result<bool> LineReader::refill() {
  if (atEnd_) return false;
  TV_TRY_ASSIGN(const std::size_t read, source_.read(buffer_));
  position_ = 0;
  size_ = read;
  atEnd_ = read == 0;
  return !atEnd_;
}

Result<std::optional<TextLine>> LineReader::next() {
  TextLine out{.text = {}, .line = ++line_};
  bool any = false;
  for (;;) {
    if (position_ == size_) {
      TV_TRY_ASSIGN(const bool more, refill());
      if (!more) break;
    }
    any = true;
    const char c = buffer_[position_++];
    if (c == '\n') break;
    // Checked before appending, so a line of exactly the limit passes; a CR before the LF counts
    // towards it.
    if (out.text.size() >= maxLineBytes_) {
      return failAtLine(name_, out.line, fmt::format("line longer than {} bytes", maxLineBytes_));
    }
    out.text += c;
  }
  // An empty line has set `any` through its LF, so only the true end yields nothing.
  if (!any) return std::optional<TextLine>();
  if (out.text.ends_with('\r')) out.text.pop_back();
  if (!started_) {
    started_ = true;
    if (out.text.starts_with("\xEF\xBB\xBF")) out.text.erase(0, 3);
  }
  return std::optional<TextLine>(std::move(out));
}

}  // namespace tv::report
