// The status log sink and the formatted log lines.
#include "com/status_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace ovra {
namespace {

// Lines go to a sink kept behind a mutex; formatted failures take the same path through LogStatus.
std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}
StatusLogSink& Sink() {
  static StatusLogSink sink;
  return sink;
}

}  // namespace

void SetStatusLogSink(StatusLogSink sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

void LogStatus(std::string_view text) {
  // Calling a copy with the mutex free lets a sink log or replace itself without deadlock.
  StatusLogSink sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = Sink();
  }
  if (!sink) return;
  // substr stops at the end of shorter text; of 300 bytes the sink gets the first 259.
  sink(text.substr(0, kStatusLineCapacity - 1));
}

void LogFailedArrayOperation(ArrayOperation operation, std::int32_t error) {
  const char* function =
      operation == ArrayOperation::kDestroy ? "SafeArrayDestroy" : "SafeArrayUnaccessData";
  char line[kStatusLineCapacity];
  std::snprintf(line, sizeof line, "%s failed with error %d...", function, static_cast<int>(error));
  LogStatus(line);
}

}  // namespace ovra
