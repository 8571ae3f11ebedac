/*
 * Splits a byte source into CSV records, holding one buffer at a time and looking one character
 * ahead. next() picks the quoted or plain field reader by a field's first character, then acts on
 * the delimiter that ended the field. A record is returned only once its line feed has been read;
 * if the input ends earlier, the record is held back and its starting line is noted.
 */
#include "report/csv_reader.h"

#include "report/input_position.h"

namespace tv::report {

CsvReader::CsvReader(ByteSource& source, std::string sourceName) : source_(source), name_(std::move(sourceName)) {}

// A read error and a plain end both set `atEnd_`, so the source isn't read again; next() tells
// them apart by `readError_`.
bool CsvReader::refill() {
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
  // The cast to unsigned char keeps bytes above 127 from turning negative, where they could be
  // confused with the end marker.
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::get() {
  const int c = peek();
  if (c != kEnd) ++position_;
  return c;
}

std::unexpected<Error> CsvReader::malformed(std::string_view what) const { return failAtLine(name_, line_, what); }

void CsvReader::readQuotedField(std::string& field, bool& unfinished) {
  for (;;) {
    const int c = get();
    if (c == kEnd) {
      unfinished = true;
      return;
    }
    // The first quote is already consumed. If another follows, it is consumed too and one is kept;
    // otherwise the field has ended and the delimiter is still unread.
    if (c == '"') {
      if (peek() != '"') return;
      get();
    } else if (c == '\n') {
      // Line feeds inside quotes are counted so that later line numbers stay right; `record.line`
      // remains the line where the record began.
      ++line_;
    }
    field += static_cast<char>(c);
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
    field += static_cast<char>(get());
  }
}

Result<std::optional<CsvRecord>> CsvReader::next() {
  if (peek() == kEnd) {
    if (readError_) return std::unexpected(*readError_);
    return std::nullopt;
  }
  CsvRecord record;
  record.line = line_;
  for (;;) {
    std::string field;
    int delimiter = kEnd;
    if (peek() == '"') {
      get();
      bool unfinished = false;
      readQuotedField(field, unfinished);
      if (unfinished) break;
      delimiter = get();
      if (delimiter != ',' && delimiter != '\n' && delimiter != '\r' && delimiter != kEnd) {
        return malformed("text after the closing double quote of a field");
      }
    } else {
      TV_TRY(readPlainField(field, delimiter));
    }
    record.fields.push_back(std::move(field));
    if (delimiter == ',') continue;
    // CR followed by LF ends the record like LF alone. CR at the very end of the input passes this
    // check but still leaves the record unfinished.
    if (delimiter == '\r') {
      delimiter = get();
      if (delimiter != '\n' && delimiter != kEnd) return malformed("a CR that is not followed by LF outside quotes");
    }
    if (delimiter == kEnd) break;
    ++line_;
    return record;
  }
  // The input ended inside the record.
  if (readError_) return std::unexpected(*readError_);
  unfinishedLine_ = record.line;
  return std::nullopt;
}

}  // namespace tv::report
