#pragma once
// Where a run log's bytes come from: a file opened read-only, standard input, or a text held in
// memory. The report only ever reads its input.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"

namespace tv::report {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `buffer` and says how many bytes it put there; 0 at the end of the input.
  virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

// Opens `path` for reading. Fails with the open error, as in
// "open aws-tallyvane.csv: no such file or directory".
Result<std::unique_ptr<ByteSource>> openFileSource(const std::string& path);

// Standard input; it is left open.
std::unique_ptr<ByteSource> standardInputSource();

// The bytes of `head`, then those of `rest`: a source whose first bytes were read to look at them.
std::unique_ptr<ByteSource> prefixedSource(std::string head, ByteSource& rest);

// The bytes of `text`, handed out at most `chunk` at a time (to exercise readers across chunk ends).
std::unique_ptr<ByteSource> textSource(std::string text, std::size_t chunk = SIZE_MAX);

}  // namespace tv::report
