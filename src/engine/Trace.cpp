/*
 * Collects timed spans per thread and writes them out as trace-event JSON. Each thread appends to
 * its own buffer through a thread-local pointer, while the registry lists the buffers so that Stop
 * can gather them. Start and Stop both raise a generation number; a thread whose remembered number
 * differs picks a new buffer at its next span, which keeps traces apart. Spans arrive complete
 * through Record and RecordOn, or are opened by Begin and closed by End on the same thread.
 */
#include "engine/Trace.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

struct Buffer {
  // Guards the track's events, which Stop reads from another thread. The open spans and names are
  // touched only by the owning thread and take no lock.
  std::mutex mutex;
  Trace::Track track;
  struct Open {
    const char* name;
    int64_t start;
  };
  std::vector<Open> open;                 // the scripts' spans not yet ended
  std::unordered_set<std::string> names;  // the scripts' span names, stable while the trace lasts
  bool threadless = false;                // a named track no thread owns
};

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Buffer>> buffers;
  std::atomic<uint64_t> generation{0};  // one per trace; a thread's buffer belongs to one
  std::atomic<int64_t> epoch{0};        // steady-clock nanoseconds at the start
};

// Never destroyed: worker threads may still end spans while exit runs static destructors.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Kept apart from the buffer, so a name given before a trace starts still reaches the track made
// later.
thread_local std::string threadName;
thread_local struct {
  // This reference marks the buffer as owned by a living thread; it goes when the thread ends.
  std::shared_ptr<Buffer> buffer;
  uint64_t generation = 0;
} local;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Registry lock held.
std::shared_ptr<Buffer> AddBuffer(Registry& r, std::string name) {
  auto buffer = std::make_shared<Buffer>();
  buffer->track.id = static_cast<int>(r.buffers.size()) + 1;
  buffer->track.name = name.empty() ? "thread " + std::to_string(buffer->track.id) : std::move(name);
  r.buffers.push_back(buffer);
  return buffer;
}

Buffer& ThreadBuffer() {
  Registry& r = registry();
  // Pairs with the release in Start: a thread that sees the new generation also sees its epoch.
  // While the generation is unchanged, the registry's lock is not needed.
  const uint64_t generation = r.generation.load(std::memory_order_acquire);
  if (local.generation != generation || !local.buffer) {
    std::lock_guard lock(r.mutex);
    // Short-lived threads of one name (a load's, an open's) share a track once the last has ended.
    local.buffer = nullptr;
    // A count of 1 means that only the registry holds the buffer. The loop must go by reference,
    // since a copy would itself raise the count to 2.
    for (auto& buffer : r.buffers)
      if (!buffer->threadless && !threadName.empty() && buffer.use_count() == 1 &&
          buffer->track.name == threadName)
        local.buffer = buffer;
    if (!local.buffer) local.buffer = AddBuffer(r, threadName);
    local.generation = generation;
  }
  return *local.buffer;
}

void Append(Buffer& buffer, const char* name, int64_t start, int64_t frame) {
  // Taken before the lock, so that waiting for it does not lengthen the span.
  const int64_t end = Trace::Now();
  std::lock_guard lock(buffer.mutex);
  buffer.track.events.push_back({name, start, end - start, frame});
}

}  // namespace

std::atomic<bool> Trace::on_{false};

void Trace::Start() {
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    r.buffers.clear();
    r.epoch.store(SteadyNanoseconds(), std::memory_order_relaxed);
    r.generation.fetch_add(1, std::memory_order_release);
  }
  on_.store(true, std::memory_order_relaxed);
}

std::vector<Trace::Track> Trace::Stop() {
  on_.store(false, std::memory_order_relaxed);
  Registry& r = registry();
  std::vector<std::shared_ptr<Buffer>> buffers;
  {
    std::lock_guard lock(r.mutex);
    // Taking the list out under the lock leaves the registry empty, and the slower gathering below
    // does not hold up other threads there.
    buffers.swap(r.buffers);
    r.generation.fetch_add(1, std::memory_order_release);
  }
  std::vector<Track> tracks;
  for (auto& buffer : buffers) {
    // A thread that passed the On check before the switch went off may still be appending.
    std::lock_guard lock(buffer->mutex);
    tracks.push_back(std::move(buffer->track));
  }
  // The names the scripts' spans point at live in the buffers: keep them until exit.
  static std::vector<std::shared_ptr<Buffer>>* kept = new std::vector<std::shared_ptr<Buffer>>;
  static std::mutex keptMutex;
  std::lock_guard lock(keptMutex);
  kept->insert(kept->end(), buffers.begin(), buffers.end());
  return tracks;
}

std::string Trace::ToJson(const std::vector<Track>& tracks) {
  // Times are kept in nanoseconds, but the format counts microseconds: 1500 becomes 1.5.
  auto micros = [](int64_t ns) { return static_cast<double>(ns) / 1000.0; };
  std::string out = "{\"traceEvents\":[\n";
  // The first entry has no comma before it; each later one brings its own, so none is left
  // trailing.
  out += nlohmann::json{{"ph", "M"}, {"name", "process_name"}, {"pid", 1}, {"args", {{"name", "velmora"}}}}
             .dump();
  for (const Track& track : tracks) {
    out += ",\n";
    out += nlohmann::json{{"ph", "M"},
                          {"name", "thread_name"},
                          {"pid", 1},
                          {"tid", track.id},
                          {"args", {{"name", track.name}}}}
               .dump();
    out += ",\n";
    out += nlohmann::json{{"ph", "M"},
                          {"name", "thread_sort_index"},
                          {"pid", 1},
                          {"tid", track.id},
                          {"args", {{"sort_index", track.id}}}}
               .dump();
    for (const Event& event : track.events) {
      nlohmann::json e{{"ph", "X"},       {"name", event.name},        {"pid", 1},
                       {"tid", track.id}, {"ts", micros(event.start)}, {"dur", micros(event.duration)}};
      // A negative frame means none was given, as from End and RecordOn; frame 0 is written.
      if (event.frame >= 0) e["args"] = {{"frame", event.frame}};
      out += ",\n" + e.dump();
    }
  }
  out += "\n],\"displayTimeUnit\":\"ms\"}\n";
  return out;
}

bool Trace::StopAndWrite(const std::string& path, std::string& error) {
  // The trace ends before the file is opened, so a failed write does not leave it running.
  const std::string json = ToJson(Stop());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << json;
  // Closing flushes what is still buffered, so a write that fails only then is caught by the check
  // below.
  if (file) file.close();
  if (!file) {
    error = "cannot write the trace " + path;
    return false;
  }
  return true;
}

void Trace::NameThread(std::string name) {
  threadName = std::move(name);
  Registry& r = registry();
  // Renames the track only if it belongs to the current trace; otherwise the stored name waits for
  // the thread's next buffer.
  if (local.buffer && local.generation == r.generation.load(std::memory_order_acquire)) {
    // Other threads read the names of tracks under the registry's lock, looking for one to share.
    std::scoped_lock lock(r.mutex, local.buffer->mutex);
    local.buffer->track.name = threadName;
  }
}

int64_t Trace::Now() {
  // Counts from the start of the trace. Start times handed to Record and RecordOn must come from
  // this clock, because the duration is measured against it.
  return SteadyNanoseconds() - registry().epoch.load(std::memory_order_relaxed);
}

void Trace::Record(const char* name, int64_t start, int64_t frame) {
  if (!On()) return;
  Append(ThreadBuffer(), name, start, frame);
}

void Trace::RecordOn(const char* track, const char* name, int64_t start) {
  if (!On()) return;
  Registry& r = registry();
  std::shared_ptr<Buffer> buffer;
  {
    // Search and creation share one lock, so two threads using a new track name at once get the
    // same track.
    std::lock_guard lock(r.mutex);
    for (auto& b : r.buffers)
      if (b->threadless && b->track.name == track) buffer = b;
    if (!buffer) {
      buffer = AddBuffer(r, track);
      // Set before the lock is released, or ThreadBuffer could take this track for one whose
      // thread has ended.
      buffer->threadless = true;
    }
  }
  Append(*buffer, name, start, -1);
}

void Trace::Begin(std::string_view name) {
  if (!On()) return;
  Buffer& buffer = ThreadBuffer();
  // A repeated name yields the entry already there. Set elements do not move when the table grows,
  // so the pointer stays valid.
  const char* kept = buffer.names.emplace(name).first->c_str();
  buffer.open.push_back({kept, Now()});
}

void Trace::End() {
  // A thread that has no buffer has begun nothing, and none is made for it here.
  if (!On() || !local.buffer) return;
  Buffer& buffer = ThreadBuffer();
  if (buffer.open.empty()) return;
  // Spans nest, so the one opened last is closed first.
  Buffer::Open open = buffer.open.back();
  buffer.open.pop_back();
  Append(buffer, open.name, open.start, -1);
}

size_t Trace::OpenCount() {
  if (!On() || !local.buffer) return 0;
  return ThreadBuffer().open.size();
}

std::vector<Trace::Event> Trace::ThreadEventsSince(size_t& cursor, bool forget) {
  if (!On()) return {};
  Buffer& buffer = ThreadBuffer();
  std::lock_guard lock(buffer.mutex);
  auto& events = buffer.track.events;
  if (cursor > events.size()) cursor = 0;  // a new trace began
  std::vector<Event> since(events.begin() + static_cast<std::ptrdiff_t>(cursor), events.end());
  if (forget) events.clear();
  // With 5 events and a cursor of 3, two are returned and the cursor becomes 5, or 0 if the events
  // were forgotten. Forgotten events are also missing from what Stop returns.
  cursor = events.size();
  return since;
}

// Ends the innermost spans until the given depth is left: with three open and a count of 1, two
// are ended. If tracing goes off meanwhile, OpenCount gives 0 and the loop stops.
void Trace::CloseTo(size_t count) {
  while (OpenCount() > count) End();
}

}  // namespace engine
