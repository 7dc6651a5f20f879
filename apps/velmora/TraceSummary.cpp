/*
 * Turns trace JSON into per-name statistics and a breakdown of the slowest frames, then prints
 * both as text. ReadSpans keeps the complete events, Nest sorts them and links each to the span
 * around it, and SummariseTrace builds its rows and frames from that one vector. Parent links are
 * indices into the vector, so it must not be reordered after Nest. Times stay in microseconds
 * until SummariseTrace divides them by 1000.
 */
#include "TraceSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace cli {
namespace {

constexpr size_t kSlowestFrames = 10;
constexpr size_t kPartsShown = 5;

struct Span {
  std::string name;
  int64_t track = 0;
  double start = 0, duration = 0;  // microseconds
  // Stays -1 when the event has no integer "frame" among its args.
  int64_t frame = -1;
  // Deeper spans are left out because their time already lies within a direct inner span; duration
  // less inner is thus the span's own time.
  double inner = 0;  // microseconds spent in its direct inner spans
  int parent = -1;   // index of the span it lies in on its track
};

std::vector<Span> ReadSpans(const std::string& text) {
  nlohmann::json trace;
  try {
    trace = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("not valid JSON: ") + e.what());
  }
  // Points at either the whole document or its "traceEvents" member, so both accepted layouts
  // share the loop below.
  const nlohmann::json* events = &trace;
  if (trace.is_object()) {
    auto it = trace.find("traceEvents");
    if (it == trace.end()) throw std::runtime_error("not a trace: it has no \"traceEvents\"");
    events = &*it;
  }
  if (!events->is_array()) throw std::runtime_error("not a trace: its events are not an array");
  std::vector<Span> spans;
  for (const auto& e : *events) {
    // Other phases, such as metadata or instant events, carry no duration and are skipped.
    if (!e.is_object() || e.value("ph", "") != "X") continue;
    const auto name = e.find("name"), ts = e.find("ts"), dur = e.find("dur");
    // One malformed complete event rejects the whole trace, so the totals are not silently short.
    if (name == e.end() || !name->is_string() || ts == e.end() || !ts->is_number() || dur == e.end() ||
        !dur->is_number() || dur->get<double>() < 0)
      throw std::runtime_error("not a trace: a complete event without a name, a \"ts\" or a \"dur\": " +
                               e.dump());
    Span span{name->get<std::string>(), 0, ts->get<double>(), dur->get<double>()};
    if (auto tid = e.find("tid"); tid != e.end() && tid->is_number_integer())
      span.track = tid->get<int64_t>();
    if (auto args = e.find("args"); args != e.end() && args->is_object())
      if (auto frame = args->find("frame"); frame != args->end() && frame->is_number_integer())
        span.frame = frame->get<int64_t>();
    spans.push_back(std::move(span));
  }
  return spans;
}

// Orders spans by track and start, outer spans before the inner ones that start with them,
// and links each to the span it lies in.
void Nest(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    if (a.track != b.track) return a.track < b.track;
    if (a.start != b.start) return a.start < b.start;
    // With equal starts the longer span comes first: 0-10 must already be open when 0-4 arrives,
    // or the inner one would find no parent.
    return a.duration > b.duration;
  });
  // A stack of indices, outermost first. With A 0-10, B 2-5 and C 6-9, B goes under A; C ends
  // after B, so B is popped and C goes under A too. A.inner becomes 3 + 3 = 6, leaving 4 of its
  // own.
  std::vector<int> open;
  for (size_t i = 0; i < spans.size(); ++i) {
    Span& span = spans[i];
    while (!open.empty()) {
      const Span& outer = spans[static_cast<size_t>(open.back())];
      // Comparing ends is enough, since the sort ensures that the outer span on the same track did
      // not start later. A span that only partly overlaps is not nested.
      if (outer.track == span.track && span.start + span.duration <= outer.start + outer.duration) break;
      open.pop_back();
    }
    if (!open.empty()) {
      span.parent = open.back();
      spans[static_cast<size_t>(span.parent)].inner += span.duration;
    }
    open.push_back(static_cast<int>(i));
  }
}

// Nearest rank, without interpolation: 150 values give ceil(148.5) = 149, so index 148; 50 values
// give rank 50, the largest. Needs at least one value, which holds because a name enters the map
// with its first duration.
double Percentile99(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
  return values[std::max<size_t>(rank, 1) - 1];
}

}  // namespace

TraceSummary SummariseTrace(const std::string& json) {
  std::vector<Span> spans = ReadSpans(json);
  Nest(spans);
  TraceSummary summary;

  std::map<std::string, std::vector<double>> durations;
  for (const Span& span : spans) durations[span.name].push_back(span.duration / 1000.0);
  for (auto& [name, ms] : durations) {
    TraceSummary::Row row{name, static_cast<int64_t>(ms.size())};
    for (double d : ms) row.totalMs += d;
    row.meanMs = row.totalMs / static_cast<double>(row.count);
    // Moves the durations out, so count, total and mean have to be taken before this.
    row.p99Ms = Percentile99(std::move(ms));
    summary.rows.push_back(std::move(row));
  }
  // Equal totals keep the map's order, by name.
  std::stable_sort(summary.rows.begin(), summary.rows.end(),
                   [](const auto& a, const auto& b) { return a.totalMs > b.totalMs; });

  std::vector<size_t> frames;
  for (size_t i = 0; i < spans.size(); ++i)
    if (spans[i].name == "frame") frames.push_back(i);
  std::stable_sort(frames.begin(), frames.end(),
                   [&](size_t a, size_t b) { return spans[a].duration > spans[b].duration; });
  frames.resize(std::min(frames.size(), kSlowestFrames));
  for (size_t f : frames) {
    std::map<std::string, double> self;
    for (size_t i = 0; i < spans.size(); ++i) {
      // Starts at the parent, so the frame is not a part of itself, and climbs until it meets f or
      // runs out at -1. In a 16 ms frame holding a 10 ms span with a 6 ms one inside, the parts
      // are 6 and 4; the frame's own 6 ms is not listed.
      int outer = spans[i].parent;
      while (outer >= 0 && static_cast<size_t>(outer) != f) outer = spans[static_cast<size_t>(outer)].parent;
      if (outer >= 0) self[spans[i].name] += (spans[i].duration - spans[i].inner) / 1000.0;
    }
    TraceSummary::Frame frame{spans[f].frame, spans[f].duration / 1000.0, {}};
    for (const auto& [name, ms] : self) frame.parts.push_back({name, ms});
    std::stable_sort(frame.parts.begin(), frame.parts.end(),
                     [](const auto& a, const auto& b) { return a.selfMs > b.selfMs; });
    summary.slowest.push_back(std::move(frame));
  }
  return summary;
}

void PrintTraceSummary(const TraceSummary& summary, std::ostream& out) {
  // The length of the heading "span"; as the widest name also counts, the padding below cannot go
  // negative.
  size_t width = 4;
  for (const auto& row : summary.rows) width = std::max(width, row.name.size());
  auto line = [&](const std::string& name, const char* format, auto... values) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, format, values...);
    out << name << std::string(width - name.size(), ' ') << numbers << "\n";
  };
  line("span", "%9s %12s %10s %10s", "count", "total ms", "mean ms", "p99 ms");
  for (const auto& row : summary.rows)
    line(row.name, "%9lld %12.3f %10.3f %10.3f", static_cast<long long>(row.count), row.totalMs, row.meanMs,
         row.p99Ms);
  if (summary.slowest.empty()) {
    out << "\nno frames in the trace\n";
    return;
  }
  out << "\nslowest frames (ms; the spans with the most time of their own in them):\n";
  for (const auto& frame : summary.slowest) {
    char head[64];
    std::snprintf(head, sizeof head, "  frame %-6lld %8.3f ", static_cast<long long>(frame.number), frame.ms);
    out << head;
    for (size_t i = 0; i < frame.parts.size() && i < kPartsShown; ++i) {
      char ms[32];
      std::snprintf(ms, sizeof ms, " %.3f", frame.parts[i].selfMs);
      out << (i ? ", " : " ") << frame.parts[i].name << ms;
    }
    out << "\n";
  }
}

}  // namespace cli
