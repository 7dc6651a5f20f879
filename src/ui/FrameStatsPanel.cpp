/*
 * Turns trace events into a small element tree with a frame graph and a list of the costliest
 * spans. The static methods share one State: Toggle resets it and starts or stops the trace, and
 * Update reads new events, picks the last frame that ended, works out self times and rebuilds the
 * tree. Drawn hands out a plain pointer into that State, which stops being valid at the next
 * Update while shown, or the next Toggle.
 */
#include "ui/FrameStatsPanel.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/Trace.h"

namespace ui {
namespace {

constexpr float kWidth = 372, kPad = 8, kGraphHeight = 70, kLineHeight = 18;
constexpr double kGraphMs = 1000.0 / 30;  // a frame of 1/30 s fills the graph
constexpr const char* kFont = "DejaVu Sans Mono";

struct State {
  bool shown = false;
  bool ownsTrace = false;  // the trace was started for the panel, which drops what it read
  size_t cursor = 0;
  std::deque<double> frameMs;
  std::vector<FrameStatsPanel::Span> top;
  std::shared_ptr<Element> root;
};
State& state() {
  static State s;
  return s;
}

// Per span name, the time in spans of that name less the spans directly inside them.
std::vector<FrameStatsPanel::Span> SelfTimes(std::vector<engine::Trace::Event> events) {
  // Sorted by start, the longer first on a tie, so an enclosing span is already on the stack when
  // the spans inside it arrive.
  std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
    return a.start != b.start ? a.start < b.start : a.duration > b.duration;
  });
  std::map<std::string, int64_t> self;
  std::vector<const engine::Trace::Event*> open;
  for (const auto& e : events) {
    // Pops the spans that end before this one does, which leaves its direct parent on top. With A
    // over 0..10, B over 2..5 and C over 6..8, C pops B, and A is left with 10 - 3 - 2 = 5.
    while (!open.empty() && e.start + e.duration > open.back()->start + open.back()->duration)
      open.pop_back();
    if (!open.empty()) self[open.back()->name] -= e.duration;
    self[e.name] += e.duration;
    open.push_back(&e);
  }
  std::vector<FrameStatsPanel::Span> spans;
  for (const auto& [name, ns] : self) spans.push_back({name, static_cast<double>(ns) / 1e6});
  // Stable, so spans with equal times keep the map's name order instead of swapping places from
  // frame to frame.
  std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
  return spans;
}

std::shared_ptr<Element> Box(float x, float y, float w, float h, engine::Color fill) {
  auto e = std::make_shared<Element>();
  e->x = x, e->y = y, e->width = w, e->height = h, e->fill = fill;
  return e;
}

std::shared_ptr<Element> Text(float y, const std::string& text, float size) {
  auto e = Box(kPad, y, kWidth - 2 * kPad, kLineHeight, {0, 0, 0, 0});
  e->text = text, e->font = kFont, e->fontSize = size;
  return e;
}

void Rebuild(State& s) {
  // 356 units over 120 frames give bars about 2.97 apart, drawn 1 narrower to leave a gap.
  const float barWidth = (kWidth - 2 * kPad) / FrameStatsPanel::kFramesShown;
  const float graphTop = kPad + kLineHeight + 4;
  // graphTop is 30 and linesTop 106, so the panel is 106 + 5 * 18 + 8 = 204 high, even with fewer
  // spans to list.
  const float linesTop = graphTop + kGraphHeight + 6;
  auto root =
      Box(kPad, kPad, kWidth, linesTop + kLineHeight * FrameStatsPanel::kSpansShown + kPad, {0, 0, 0, 0.65f});
  double last = s.frameMs.empty() ? 0 : s.frameMs.back(), most = 0, sum = 0;
  for (double ms : s.frameMs) most = std::max(most, ms), sum += ms;
  char title[96];
  std::snprintf(title, sizeof title, "frame %.2f ms  mean %.2f  max %.2f", last,
                s.frameMs.empty() ? 0.0 : sum / static_cast<double>(s.frameMs.size()), most);
  root->AddChild(Text(kPad, title, 14));
  root->AddChild(Box(kPad, graphTop, kWidth - 2 * kPad, kGraphHeight, {1, 1, 1, 0.08f}));
  // A line at 1/60 s: the frames above it missed a 60 Hz display's refresh.
  const auto sixtieth = static_cast<float>(1000.0 / 60 / kGraphMs) * kGraphHeight;
  root->AddChild(Box(kPad, graphTop + kGraphHeight - sixtieth, kWidth - 2 * kPad, 1, {1, 1, 1, 0.35f}));
  // Bars are aligned to the right: with 30 frames kept, the first takes slot 90 and the newest the
  // last slot. The subtraction is unsigned, so frameMs must not grow past kFramesShown; Update
  // keeps it there.
  const size_t first = FrameStatsPanel::kFramesShown - s.frameMs.size();
  for (size_t i = 0; i < s.frameMs.size(); ++i) {
    const double ms = s.frameMs[i];
    // A frame of 20 ms gets 0.6 * 70 = 42 units and the middle colour; one of 50 ms is cut to the
    // full 70. The bar itself is at least 1 high, so a very short frame still shows.
    const auto h = static_cast<float>(std::min(ms / kGraphMs, 1.0)) * kGraphHeight;
    const engine::Color color = ms <= 1000.0 / 60 ? engine::Color{0.3f, 0.9f, 0.4f, 1}
                                : ms <= kGraphMs  ? engine::Color{0.95f, 0.8f, 0.2f, 1}
                                                  : engine::Color{0.95f, 0.3f, 0.25f, 1};
    root->AddChild(Box(kPad + static_cast<float>(first + i) * barWidth, graphTop + kGraphHeight - h,
                       std::max(barWidth - 1, 1.0f), std::max(h, 1.0f), color));
  }
  for (size_t i = 0; i < s.top.size(); ++i) {
    char line[160];
    // snprintf cuts a long span name to fit the buffer.
    std::snprintf(line, sizeof line, "%7.3f ms  %s", s.top[i].ms, s.top[i].name.c_str());
    root->AddChild(Text(linesTop + kLineHeight * static_cast<float>(i), line, 13));
  }
  s.root = std::move(root);
}

}  // namespace

void FrameStatsPanel::Toggle() {
  State& s = state();
  s.shown = !s.shown;
  // A trace that already runs is only read: ownsTrace stays false, so hiding the panel does not
  // stop it.
  if (s.shown && !engine::Trace::On()) {
    engine::Trace::Start();
    s.ownsTrace = true;
  } else if (!s.shown && s.ownsTrace) {
    engine::Trace::Stop();
    s.ownsTrace = false;
  }
  // Done on hiding as well as on showing, so each showing starts with an empty graph and FrameMs
  // and TopSpans are empty while hidden.
  s.cursor = 0;
  s.frameMs.clear();
  s.top.clear();
  s.root = nullptr;
}

bool FrameStatsPanel::Shown() {
  return state().shown;
}

void FrameStatsPanel::Update() {
  State& s = state();
  if (!s.shown) return;
  std::vector<engine::Trace::Event> events = engine::Trace::ThreadEventsSince(s.cursor, s.ownsTrace);
  // The spans of the last frame that ended: those inside its "frame" span.
  auto frame = std::find_if(events.rbegin(), events.rend(), [](const auto& e) { return e.frame >= 0; });
  // When no frame has ended since the last read, the graph and the spans stay as they were. When
  // several have, only the latest enters the graph.
  if (frame != events.rend()) {
    // A copy, because erase_if below shifts the events and the iterator would no longer point at
    // this one.
    const engine::Trace::Event whole = *frame;
    s.frameMs.push_back(static_cast<double>(whole.duration) / 1e6);
    if (s.frameMs.size() > kFramesShown) s.frameMs.pop_front();
    // Drops the frame spans themselves, which would otherwise be listed beside the work inside
    // them, and whatever does not lie wholly within the chosen frame.
    std::erase_if(events, [&](const auto& e) {
      return e.frame >= 0 || e.start < whole.start || e.start + e.duration > whole.start + whole.duration;
    });
    s.top = SelfTimes(std::move(events));
    if (s.top.size() > kSpansShown) s.top.resize(kSpansShown);
  }
  Rebuild(s);
}

const Element* FrameStatsPanel::Drawn() {
  return state().shown ? state().root.get() : nullptr;
}

const std::deque<double>& FrameStatsPanel::FrameMs() {
  return state().frameMs;
}

const std::vector<FrameStatsPanel::Span>& FrameStatsPanel::TopSpans() {
  return state().top;
}

}  // namespace ui
