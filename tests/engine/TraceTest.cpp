// The frame trace: spans nest by time on the track of the thread that ran them, every track is
// named in the JSON, scripts' begin/end spans pair up and what they leave open is closed, and
// nothing is recorded while no trace runs.

#include <algorithm>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Trace.h"

namespace {

using engine::Trace;
using engine::TraceSpan;

// Throws rather than returning a pointer, so a missing name fails the test with a message that
// says which track was wanted. The reference points into the caller's vector, which must stay
// alive and unchanged while it is used. If two tracks had the same name, the first would be
// returned.
const Trace::Track& TrackNamed(const std::vector<Trace::Track>& tracks, const std::string& name) {
  auto it = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.name == name; });
  if (it == tracks.end()) throw std::runtime_error("no track " + name);
  return *it;
}

const Trace::Event& EventNamed(const Trace::Track& track, const std::string& name) {
  // With a std::string on the left, the comparison is by text even where the event holds a plain C
  // string.
  auto it =
      std::find_if(track.events.begin(), track.events.end(), [&](const auto& e) { return name == e.name; });
  if (it == track.events.end()) throw std::runtime_error("no span " + name + " on " + track.name);
  return *it;
}

// Both ends are inclusive, because short spans can share a clock reading: a span of 10 to 15
// counts as inside another of 10 to 15.
bool Inside(const Trace::Event& inner, const Trace::Event& outer) {
  return inner.start >= outer.start && inner.start + inner.duration <= outer.start + outer.duration;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { Trace::NameThread("test main"); }
  // The trace is shared by the whole process. A failed ASSERT or a throwing lookup leaves a test
  // before its own Stop, and the next test would then begin inside a running trace.
  void TearDown() override {
    if (Trace::On()) Trace::Stop();
  }
};

TEST_F(TraceTest, NothingIsRecordedOutsideATrace) {
  { TraceSpan before("before"); }
  Trace::Begin("script before");
  Trace::Start();
  Trace::End();  // the Begin came before the trace: nothing to end
  { TraceSpan during("during"); }
  auto tracks = Trace::Stop();
  { TraceSpan after("after"); }
  ASSERT_EQ(tracks.size(), 1u);
  ASSERT_EQ(tracks[0].events.size(), 1u);
  EXPECT_STREQ(tracks[0].events[0].name, "during");
  // With no trace running, Stop returns an empty list.
  EXPECT_TRUE(Trace::Stop().empty());
}

TEST_F(TraceTest, SpansNestOnTheTrackOfTheirThread) {
  Trace::Start();
  {
    // The block ends this span before Stop is called. Both threads are also joined inside it, so
    // their work lies within the frame's time.
    TraceSpan frame("frame", 7);
    { TraceSpan step("frame steps"); }
    std::thread worker([] {
      Trace::NameThread("file worker");
      TraceSpan job("file worker job");
    });
    worker.join();
    std::thread([] { TraceSpan unnamed("anonymous work"); }).join();
  }
  const auto tracks = Trace::Stop();
  ASSERT_EQ(tracks.size(), 3u);
  const auto& main = TrackNamed(tracks, "test main");
  EXPECT_EQ(main.events.size(), 2u);
  const auto& frame = EventNamed(main, "frame");
  EXPECT_EQ(frame.frame, 7);
  // A span created without a frame number reports -1.
  EXPECT_EQ(EventNamed(main, "frame steps").frame, -1);
  EXPECT_TRUE(Inside(EventNamed(main, "frame steps"), frame));
  EXPECT_TRUE(Inside(EventNamed(TrackNamed(tracks, "file worker"), "file worker job"), frame));
  // The unnamed thread records last, so its track is at index 2, with a name made from its id.
  EXPECT_EQ(tracks[2].name, "thread " + std::to_string(tracks[2].id));

  // The JSON names each track once and gives every span a track, a start and a length.
  const auto json = nlohmann::json::parse(Trace::ToJson(tracks));
  std::map<int, std::string> names;
  int spans = 0;
  for (const auto& e : json["traceEvents"]) {
    // In the trace event format, "M" entries carry metadata such as thread names and "X" entries
    // are complete spans with a start and a duration.
    if (e["ph"] == "M" && e["name"] == "thread_name") names[e["tid"].get<int>()] = e["args"]["name"];
    if (e["ph"] != "X") continue;
    ++spans;
    EXPECT_TRUE(e["ts"].is_number() && e["dur"].is_number() && e["tid"].is_number()) << e;
    if (e["name"] == "frame") {
      EXPECT_EQ(e["args"]["frame"], 7);
    }
  }
  // Two spans on the main thread and one on each of the two others.
  EXPECT_EQ(spans, 4);
  EXPECT_EQ(names, (std::map<int, std::string>{{tracks[0].id, tracks[0].name},
                                               {tracks[1].id, tracks[1].name},
                                               {tracks[2].id, tracks[2].name}}));
}

TEST_F(TraceTest, ShortLivedThreadsOfOneNameShareATrackAndNamedTracksStandApart) {
  Trace::Start();
  // Each thread is joined before the next starts, so three threads in turn add one event each to a
  // single track found by name.
  for (int i = 0; i < 3; ++i)
    std::thread([] {
      Trace::NameThread("asset load");
      TraceSpan load("asset load");
    }).join();
  const int64_t start = Trace::Now();
  // RecordOn picks the track by name, so the calling thread's own track gets nothing and only two
  // tracks come back.
  Trace::RecordOn("Lua collector", "full collection", start);
  Trace::RecordOn("Lua collector", "full collection", start);
  const auto tracks = Trace::Stop();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(TrackNamed(tracks, "asset load").events.size(), 3u);
  EXPECT_EQ(TrackNamed(tracks, "Lua collector").events.size(), 2u);
}

TEST_F(TraceTest, ScriptSpansPairUpAndWhatIsLeftOpenIsClosedInOrder) {
  Trace::Start();
  std::string name = "route";
  {
    TraceSpan hook("MainUpdate");
    const size_t open = Trace::OpenCount();
    Trace::Begin(name);
    name = "changed";  // the trace keeps its own copy of a name
    Trace::Begin("inner");
    Trace::End();
    Trace::Begin("left open");
    // "inner" is already closed, which leaves "route" and "left open" above the count taken
    // earlier.
    EXPECT_EQ(Trace::OpenCount(), open + 2);
    Trace::CloseTo(open);
    EXPECT_EQ(Trace::OpenCount(), open);
    // The hook's TraceSpan is still running here, and a script's End must not close it. MainUpdate
    // is therefore still recorded last, by its own destructor.
    Trace::End();  // nothing open: no effect
  }
  const auto tracks = Trace::Stop();
  ASSERT_EQ(tracks.size(), 1u);
  std::vector<std::string> order;
  for (const auto& e : tracks[0].events) order.push_back(e.name);
  // Events are stored in the order they end, so CloseTo must close the newest first: "left open"
  // before "route".
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "left open", "route", "MainUpdate"}));
  const auto& hook = EventNamed(tracks[0], "MainUpdate");
  for (const char* inner : {"route", "inner", "left open"})
    EXPECT_TRUE(Inside(EventNamed(tracks[0], inner), hook));
  EXPECT_TRUE(Inside(EventNamed(tracks[0], "inner"), EventNamed(tracks[0], "route")));
}

TEST_F(TraceTest, ATraceIsWrittenToAFileOrSaysWhyNot) {
  std::string error;
  Trace::Start();
  { TraceSpan span("frame", 1); }
  EXPECT_FALSE(Trace::StopAndWrite("/nonexistent-folder/trace.json", error));
  EXPECT_EQ(error, "cannot write the trace /nonexistent-folder/trace.json");
}

}  // namespace
