#pragma once
// The frame trace: spans of work recorded per thread while a trace runs, written at the end
// as trace events in the JSON form the common trace viewers open:
//   {"traceEvents":[
//     {"ph":"M","name":"thread_name","pid":1,"tid":1,"args":{"name":"main"}},
//     {"ph":"X","name":"frame","pid":1,"tid":1,"ts":1200.5,"dur":830.25,"args":{"frame":3}},
//     ...],"displayTimeUnit":"ms"}
// with "ts" and "dur" in microseconds from the start of the trace, one "tid" per thread (or
// named track) and a "thread_name" record for each.
//
// While no trace runs, a span costs one relaxed atomic load. While one runs, each thread
// appends to a buffer of its own; only the buffer's own (uncontended) lock is taken, so that
// the writer may read it at the end while the thread still runs.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Trace {
 public:
  struct Event {
    const char* name;  // a literal, or a name the thread's buffer keeps
    int64_t start;     // nanoseconds since the trace started
    int64_t duration;  // nanoseconds
    int64_t frame;     // the frame a "frame" span is; -1 for any other span
  };
  struct Track {
    int id;
    std::string name;
    std::vector<Event> events;  // in the order the spans ended
  };

  static bool On() { return on_.load(std::memory_order_relaxed); }
  // Starts a trace, dropping what an earlier one left.
  static void Start();
  // Stops recording and hands over every track, in the order the tracks were made.
  static std::vector<Track> Stop();
  // Stop, then write the trace to `path`; false, with `error` set, when it cannot be written.
  static bool StopAndWrite(const std::string& path, std::string& error);
  static std::string ToJson(const std::vector<Track>& tracks);

  // The name this thread's track gets ("main", "file worker"); kept for traces started later.
  static void NameThread(std::string name);

  // Nanoseconds since the trace started.
  static int64_t Now();
  static void Record(const char* name, int64_t start, int64_t frame = -1);
  // Records on a track of that name that belongs to no thread (work the main thread does on
  // another's behalf, such as the script collector's).
  static void RecordOn(const char* track, const char* name, int64_t start);

  // Spans the scripts open and close by name on this thread; an End without a Begin does
  // nothing. OpenCount and CloseTo let a caller end what a script left open inside it.
  static void Begin(std::string_view name);
  static void End();
  static size_t OpenCount();
  static void CloseTo(size_t count);

  // For a live view: the spans this thread ended since `cursor` (an index into its track,
  // moved past them); with `forget`, the track drops them, for a trace run only for the view.
  static std::vector<Event> ThreadEventsSince(size_t& cursor, bool forget);

 private:
  static std::atomic<bool> on_;
};

// Records the scope it lives in as a span of `name` (a string literal) while a trace runs.
class TraceSpan {
 public:
  explicit TraceSpan(const char* name, int64_t frame = -1) : name_(name), frame_(frame) {
    if (Trace::On()) start_ = Trace::Now();
  }
  ~TraceSpan() {
    if (start_ >= 0) Trace::Record(name_, start_, frame_);
  }
  TraceSpan(const TraceSpan&) = delete;
  TraceSpan& operator=(const TraceSpan&) = delete;

 private:
  const char* name_;
  int64_t frame_;
  int64_t start_ = -1;
};

}  // namespace engine
