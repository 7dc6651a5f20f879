// Script error reporting with repeats folded into a count.

#include "script/ScriptErrors.h"

#include <mutex>

#include "engine/Log.h"
#include "script/ChunkSources.h"

namespace {

// One shared instance carries the state of every reporting call, and each function below takes
// `mutex` before touching it. `count` includes the swallowed repeats, while `repeats` holds just
// those not yet written.
struct Reported {
  std::mutex mutex;
  std::string last;
  int64_t repeats = 0;  // of `last`, not yet written
  int64_t count = 0;
};

Reported& reported() {
  static Reported r;
  return r;
}

// Called with the mutex held; returns the line to write, if any.
std::string TakeRepeatLine(Reported& r) {
  if (r.repeats == 0) return {};
  std::string line = "the script error above repeated " + std::to_string(r.repeats) +
                     (r.repeats == 1 ? " more time" : " more times");
  r.repeats = 0;
  return line;
}

}  // namespace

void ScriptErrors::Report(const std::string& message) {
  Reported& r = reported();
  std::string repeatLine;
  {
    std::lock_guard lock(r.mutex);
    ++r.count;
    // The count test keeps an empty first message from matching the initially empty `last`.
    // Reports A, A, A, B write A, then "repeated 2 more times", then B.
    if (r.count > 1 && message == r.last) {
      ++r.repeats;
      return;
    }
    repeatLine = TakeRepeatLine(r);
    r.last = message;
  }
  // The lock is released by now, so an error reported while these lines are being annotated or
  // written cannot deadlock on the mutex.
  if (!repeatLine.empty()) engine::Log::Error(repeatLine);
  engine::Log::Error("script error: " + ChunkSources::Annotate(message));
}

void ScriptErrors::Flush() {
  Reported& r = reported();
  std::string repeatLine;
  {
    std::lock_guard lock(r.mutex);
    repeatLine = TakeRepeatLine(r);
  }
  if (!repeatLine.empty()) engine::Log::Error(repeatLine);
}

int64_t ScriptErrors::Count() {
  Reported& r = reported();
  std::lock_guard lock(r.mutex);
  return r.count;
}

// Drops a pending repeat count unwritten; call Flush first to keep it.
void ScriptErrors::Reset() {
  Reported& r = reported();
  std::lock_guard lock(r.mutex);
  r.last.clear();
  r.repeats = 0;
  r.count = 0;
}
