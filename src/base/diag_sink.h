#pragma once
// Where a thread's diagnostic lines go. By default they go to standard error; a thread that
// installs a Sink sends them there instead, until the ScopedSink ends. Work that runs side by side
// but must report in a fixed order captures its lines this way and has them released later.
//
// A sink belongs to the threads that install it: a thread that starts helper threads for the
// same work installs the sink in each of them (currentSink gives the one to hand on).

#include <string>

namespace tv::diag {

class Sink {
 public:
  virtual ~Sink() = default;
  // One whole diagnostic line, time stamp and line feed included.
  virtual void line(std::string line) = 0;
  // A fatal diagnostic line. The sink decides when it reaches standard error, and then the
  // process ends with status 1; the calling thread never comes back.
  [[noreturn]] virtual void fatal(std::string line) = 0;
};

// The calling thread's sink, or none when its lines go to standard error.
Sink* currentSink();

// Sends the calling thread's diagnostic lines to `sink` (none: standard error) while it lives,
// then restores what was there before.
class ScopedSink {
 public:
  explicit ScopedSink(Sink* sink);
  ~ScopedSink();
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink* previous_;
};

}  // namespace tv::diag
