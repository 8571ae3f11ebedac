/*
 * Turns the bytes of a source into CSV records, one for each call of next(). Bytes pass from the
 * source into a fixed buffer through refill, and from there one at a time through peek and get to
 * the two field readers, which next() chooses by the first byte of a field. The end of the input
 * and a read error both show as kEnd, and next() tells them apart by readError_. line_ follows the
 * line ends consumed, while recordLine_ stays at the start of the current record.
 */
#include "report/read/csv_reader.h"

#include <cstring>

#include <fmt/format.h>

#include "report/read/input_position.h"

namespace tv::report {

CsvReader::CsvReader(ByteSource& source, std::string sourceName, CsvLimits limits)
    : source_(source), name_(std::move(sourceName)), limits_(limits) {}

bool CsvReader::refill() {
  // Once the end or an error has been seen, the source is not read again, so the first error is
  // the one kept.
  if (atEnd_) return false;
  Result<std::size_t> read = source_.read(buffer_);
  if (!read || *read == 0) {
    if (!read) readError_ = read.error();
    atEnd_ = true;
    return false;
  }
  position_ = 0;
  size_ = *read;
  return true;
}

int CsvReader::peek() {
  if (position_ == size_ && !refill()) return kEnd;
  // Without the cast a byte 0xFF could become -1 where char is signed, and be taken for kEnd.
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::get() {
  const int c = peek();
  if (c != kEnd) ++position_;
  return c;
}

std::unexpected<Error> CsvReader::malformed(std::string_view what) const { return failAtLine(name_, line_, what); }

Status CsvReader::append(std::string& field, char c) const {
  // Checked before the byte is added, so a field of exactly maxFieldBytes passes. The error names
  // the record's first line, because a long quoted field may have moved line_ far beyond it.
  if (field.size() >= limits_.maxFieldBytes) {
    return failAtLine(name_, recordLine_, fmt::format("field longer than {} bytes", limits_.maxFieldBytes));
  }
  field += c;
  return {};
}

Status CsvReader::readQuotedField(std::string& field, bool& unfinished) {
  for (;;) {
    const int c = get();
    if (c == kEnd) {
      unfinished = true;
      return {};
    }
    if (c == '"') {
      // A quote followed by another stands for one quote in the text: the second is consumed and
      // one is appended below. Any other byte is left for next() to judge as the delimiter.
      if (peek() != '"') return {};
      get();
    } else if (c == '\n') {
      // Line ends inside quotes count too; otherwise later records would report a line that is too
      // small.
      ++line_;
    }
    TV_TRY(append(field, static_cast<char>(c)));
  }
}

Status CsvReader::readPlainField(std::string& field, int& delimiter) {
  for (;;) {
    const int c = peek();
    if (c == ',' || c == '\n' || c == '\r' || c == kEnd) {
      delimiter = get();
      return {};
    }
    if (c == '"') return malformed("a double quote inside a field that is not quoted");
    TV_TRY(append(field, static_cast<char>(get())));
  }
}

void CsvReader::skipByteOrderMark() {
  started_ = true;
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (peek() == kEnd) return;
  // The mark's three bytes may straddle two reads: look only within the buffer, refilled first
  // when it holds fewer than three bytes at its start.
  if (size_ - position_ < kMark.size()) {
    // The bytes held are moved to the front so that the next reads add to them, where refill would
    // overwrite them. An input that ends before three bytes leaves what it had as ordinary text.
    std::size_t held = size_ - position_;
    std::memmove(buffer_.data(), buffer_.data() + position_, held);
    position_ = 0;
    size_ = held;
    while (size_ < kMark.size() && !atEnd_) {
      Result<std::size_t> read = source_.read(std::span(buffer_).subspan(size_));
      if (!read || *read == 0) {
        if (!read) readError_ = read.error();
        atEnd_ = true;
        break;
      }
      size_ += *read;
    }
  }
  if (std::string_view(buffer_.data() + position_, size_ - position_).starts_with(kMark)) position_ += kMark.size();
}

Result<std::optional<CsvRecord>> CsvReader::next() {
  if (!started_) skipByteOrderMark();
  // kEnd here falls between records, so it is a proper end unless a read failed.
  if (peek() == kEnd) {
    if (readError_) return std::unexpected(*readError_);
    return std::nullopt;
  }
  CsvRecord record;
  record.line = line_;
  recordLine_ = line_;
  for (;;) {
    std::string field;
    int delimiter = kEnd;
    if (peek() == '"') {
      get();
      bool unfinished = false;
      TV_TRY(readQuotedField(field, unfinished));
      if (unfinished) break;
      delimiter = get();
      if (delimiter != ',' && delimiter != '\n' && delimiter != '\r' && delimiter != kEnd) {
        return malformed("text after the closing double quote of a field");
      }
    } else {
      TV_TRY(readPlainField(field, delimiter));
    }
    record.fields.push_back(std::move(field));
    if (delimiter == ',') {
      // A comma after the last allowed field already promises one more, so the record fails here
      // before that field is read, and a run of endless commas stops early.
      if (record.fields.size() == limits_.maxFields) {
        return failAtLine(name_, record.line, fmt::format("a record of more than {} fields{}{}", limits_.maxFields,
                                                            limits_.recordHint.empty() ? "" : "; ", limits_.recordHint));
      }
      continue;
    }
    // A CR counts only as the first half of CRLF. At the end of the input it leaves kEnd, which is
    // handled like any record without its line end.
    if (delimiter == '\r') {
      delimiter = get();
      if (delimiter != '\n' && delimiter != kEnd) return malformed("a CR that is not followed by LF outside quotes");
    }
    if (delimiter == kEnd) {
      if (limits_.lastLineEndOptional) return record;
      break;
    }
    // Counted only now, so errors within the record name the line they are on.
    ++line_;
    return record;
  }
  // The input ended inside the record.
  if (readError_) return std::unexpected(*readError_);
  // The fields of the cut record are dropped, and the caller learns of it only by asking
  // unfinishedRecordLine().
  unfinishedLine_ = record.line;
  return std::nullopt;
}

}  // namespace tv::report
