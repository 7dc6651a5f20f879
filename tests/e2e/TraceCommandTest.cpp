// The frame trace from the command line: a run of the example with --trace writes trace events
// that name every track and hold the frame's parts and the workers' spans, and velmora trace
// summary sums up a trace, or says why a file is none.

#include <map>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

// Runs velmora as a command and judges it by exit code, printed text and the trace file it leaves.
// The first test takes the frame count the run prints, holds the parsed trace against it, then
// passes the same file to the summary, so the writer and the reader must agree on one format. The
// fixture test needs no run of the example: its hand-made timings let the summary be compared to
// the character. Each test works in its own Scratch, and the tests share nothing but constants.
const fs::path kExample = VELMORA_EXAMPLE_GAME;

TEST(TraceCommandTest, ARunOfTheExampleWritesItsFramesAndWorkersAsTraceEvents) {
  Scratch scratch;
  const fs::path trace = scratch / "run.json";
  const Outcome run =
      RunVelmora({"run", kExample.string(), "--data", (scratch / "data").string(), "--fast", "--capture",
                  "150=" + (scratch / "150.png").string(), "--trace", trace.string()});
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.err.find("velmora run: trace written to " + trace.string() + "\n"), std::string::npos)
      << run.err;
  // The run's summary is its last line: the trace's line and the embedded servers' come before it.
  std::smatch framesRun;
  // The leading newline demands output before the summary line, and group 1 keeps the frame count
  // for two later checks. A std::smatch holds iterators into the searched string, so run.err must
  // stay alive and unchanged until the last use of framesRun.
  ASSERT_TRUE(std::regex_search(run.err, framesRun, std::regex("\nvelmora run: ([0-9]+) frames\n$")))
      << run.err;
  EXPECT_NE(run.err.find("stats server: POST"), std::string::npos) << run.err;

  const auto json = nlohmann::json::parse(ReadFile(trace));
  std::map<int, std::string> tracks;
  std::set<std::string> spans;
  // Track ids by span name. They serve two checks below: each id used has a name, and the frame
  // spans share a single id.
  std::map<std::string, std::set<int>> spanTracks;
  std::set<int64_t> frames;
  std::vector<std::pair<double, double>> mainFrames, hooks;  // start, end
  for (const auto& e : json.at("traceEvents")) {
    // Names are collected in the same pass as the spans but compared only after the loop, so a
    // thread_name event may come after the spans of its track.
    if (e["ph"] == "M" && e["name"] == "thread_name") tracks[e["tid"].get<int>()] = e["args"]["name"];
    if (e["ph"] != "X") continue;
    ASSERT_TRUE(e["ts"].is_number() && e["dur"].is_number() && e["dur"] >= 0) << e;
    const std::string name = e["name"];
    spans.insert(name);
    spanTracks[name].insert(e["tid"].get<int>());
    const double start = e["ts"], end = start + e["dur"].get<double>();
    if (name == "frame") {
      frames.insert(e["args"]["frame"].get<int64_t>());
      mainFrames.emplace_back(start, end);
    }
    // Only MainUpdate spans go through the containment check below; the other Main hooks are
    // checked for presence alone.
    if (name == "MainUpdate") hooks.emplace_back(start, end);
  }
  for (const auto& [name, ids] : spanTracks)
    for (int id : ids) EXPECT_TRUE(tracks.count(id)) << name << " on an unnamed track " << id;

  std::set<std::string> trackNames;
  for (const auto& [id, name] : tracks) trackNames.insert(name);
  // A presence check: further tracks do not fail it, but renaming one of these in the program
  // does.
  for (const char* expected : {"main", "bundle open", "asset load", "file worker", "http transfers",
                               "socket receive", "net dispatch"})
    EXPECT_TRUE(trackNames.count(expected)) << expected;
  for (const char* expected : {"frame",
                               "frame start",
                               "frame steps",
                               "routines",
                               "late frame steps",
                               "render step",
                               "MainUpdate",
                               "MainSaveData",
                               "MainQuit",
                               "script housekeeping",
                               "ui",
                               "animation",
                               "particles",
                               "audio",
                               "render",
                               "camera",
                               "opaque",
                               "transparent",
                               "post BloomAndFlares",
                               "bundle open",
                               "asset load",
                               "file worker job",
                               "downloads",
                               "network read"})
    EXPECT_TRUE(spans.count(expected)) << expected;
  // One frame span per frame run, each with its number, on the main track.
  EXPECT_EQ(frames.size(), std::stoull(framesRun[1]));
  // The set drops repeated numbers, so its size equals the printed count only when that many
  // distinct numbers were written.
  EXPECT_EQ(*frames.begin(), 1);
  EXPECT_EQ(spanTracks["frame"].size(), 1u);
  // Every script hook runs inside a frame.
  ASSERT_FALSE(hooks.empty());
  // The binary search below needs frames ordered by start, and the order of events in the file
  // does not promise that.
  std::sort(mainFrames.begin(), mainFrames.end());
  for (const auto& [start, end] : hooks) {
    // Finds the last frame starting at or before the hook. The huge second value sorts after any
    // real end, so a frame starting exactly with the hook still counts: with frames at 0 and 20000
    // and a hook at 20000, the search returns end() and the step back gives the second frame.
    auto frame = std::upper_bound(mainFrames.begin(), mainFrames.end(), std::make_pair(start, 1e300));
    // begin() would mean the hook started before the first frame, and stepping back from it would
    // be undefined.
    ASSERT_NE(frame, mainFrames.begin());
    --frame;
    // Times are in microseconds; the small slack absorbs rounding when an end is computed as start
    // plus duration.
    EXPECT_TRUE(frame->first <= start && end <= frame->second + 1e-3);
  }

  const Outcome summary = RunVelmora({"trace", "summary", trace.string()});
  EXPECT_EQ(summary.exit, 0) << summary.err;
  // The newline skips the indented rows of the slowest frames, and the space after the number
  // keeps a count of 400 from matching 4000.
  EXPECT_TRUE(std::regex_search(summary.out, std::regex("\nframe +" + std::string(framesRun[1]) + " ")))
      << summary.out;
  EXPECT_TRUE(InOrder(summary.out, {"span", "count", "total ms", "mean ms", "p99 ms", "slowest frames"}));
}

TEST(TraceCommandTest, ATraceThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  Scratch scratch;
  const Outcome unwritable =
      RunVelmora({"run", kExample.string(), "--data", (scratch / "data").string(), "--frames", "1", "--trace",
                  (scratch / "no-folder/run.json").string()});
  EXPECT_EQ(unwritable.exit, 1);
  EXPECT_NE(
      unwritable.err.find("velmora run: cannot write the trace " + (scratch / "no-folder/run.json").string()),
      std::string::npos)
      << unwritable.err;
  // The closing line of a completed run contains " frames", so its absence shows that the run
  // never got that far.
  EXPECT_EQ(unwritable.err.find(" frames"), std::string::npos) << unwritable.err;
}

// Two frames on the main track, with nested spans, and a worker's load beside them.
constexpr const char* kFixture = R"({"traceEvents":[
{"ph":"M","name":"thread_name","pid":1,"tid":1,"args":{"name":"main"}},
{"ph":"M","name":"thread_name","pid":1,"tid":2,"args":{"name":"asset load"}},
{"ph":"X","name":"route","pid":1,"tid":1,"ts":2000,"dur":4000},
{"ph":"X","name":"MainUpdate","pid":1,"tid":1,"ts":1000,"dur":6000},
{"ph":"X","name":"render","pid":1,"tid":1,"ts":8000,"dur":1500},
{"ph":"X","name":"frame","pid":1,"tid":1,"ts":0,"dur":10000,"args":{"frame":1}},
{"ph":"X","name":"asset load","pid":1,"tid":2,"ts":500,"dur":30000},
{"ph":"X","name":"MainUpdate","pid":1,"tid":1,"ts":20500,"dur":1000},
{"ph":"X","name":"frame","pid":1,"tid":1,"ts":20000,"dur":4000,"args":{"frame":2}}
],"displayTimeUnit":"ms"})";

// Rows go by falling total. Nested time counts in full in the table but not in the frame list:
// MainUpdate lasts 6 ms in frame 1, of which route takes 4, leaving 2.000 of its own. The asset
// load overlaps both frames in time but sits on another track, so neither lists it. With two
// samples the p99 is the larger one.
constexpr const char* kFixtureSummary =
    "span          count     total ms    mean ms     p99 ms\n"
    "asset load        1       30.000     30.000     30.000\n"
    "frame             2       14.000      7.000     10.000\n"
    "MainUpdate        2        7.000      3.500      6.000\n"
    "route             1        4.000      4.000      4.000\n"
    "render            1        1.500      1.500      1.500\n"
    "\n"
    "slowest frames (ms; the spans with the most time of their own in them):\n"
    "  frame 1        10.000  route 4.000, MainUpdate 2.000, render 1.500\n"
    "  frame 2         4.000  MainUpdate 1.000\n";

TEST(TraceCommandTest, TheSummaryGivesCountsTotalsMeansPercentilesAndTheSlowestFrames) {
  Scratch scratch;
  WriteFile(scratch / "trace.json", kFixture);
  const Outcome summary = RunVelmora({"trace", "summary", (scratch / "trace.json").string()});
  EXPECT_EQ(summary.exit, 0) << summary.err;
  EXPECT_EQ(summary.out, kFixtureSummary);

  struct Case {
    const char* file;
    const char* text;  // nullptr: no such file
    // A part of the expected error text, searched for anywhere in stderr.
    const char* error;
  } cases[] = {
      {"missing.json", nullptr, "missing.json"},
      {"text.json", "not json", "text.json: not valid JSON"},
      {"object.json", "{\"events\":[]}", "object.json: not a trace: it has no \"traceEvents\""},
      {"nodur.json", "[{\"ph\":\"X\",\"name\":\"frame\",\"ts\":1}]",
       "nodur.json: not a trace: a complete event without a name, a \"ts\" or a \"dur\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The missing.json case writes nothing, so the command meets a path with no file behind it.
    if (c.text) WriteFile(scratch / c.file, c.text);
    const Outcome failed = RunVelmora({"trace", "summary", (scratch / c.file).string()});
    EXPECT_EQ(failed.exit, 1);
    EXPECT_NE(failed.err.find(c.error), std::string::npos) << failed.err;
  }
  const Outcome empty = RunVelmora({"trace", "summary", "--no-such-option"});
  // A wrong option exits with 2, unlike the 1 for a file that cannot be summed up.
  EXPECT_EQ(empty.exit, 2);
}

}  // namespace
}  // namespace e2e
