/*
 * Keeps one sink pointer per thread; nested scopes must end innermost first to restore it
 * correctly.
 */
#include "base/diag_sink.h"

namespace tv::diag {
namespace {

thread_local Sink* threadSink = nullptr;

}  // namespace

Sink* currentSink() { return threadSink; }

ScopedSink::ScopedSink(Sink* sink) : previous_(threadSink) { threadSink = sink; }

ScopedSink::~ScopedSink() { threadSink = previous_; }

}  // namespace tv::diag
