/*
 * Turns a text script into input events, plays them into Input frame by frame, and keeps track of
 * which awaited texts have appeared in the output. Parse splits the script into `events_`, which
 * Apply walks with the cursor `next_`, and `expects_`, which only Unmet looks at. Saw notes the
 * first frame of each text under the lock in `seen_`, and Apply and Unmet ask for it through
 * FirstSeen. Apply is meant to be called with rising frame numbers, and Unmet once the run is
 * over.
 */
#include "engine/InputTimeline.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/Input.h"
#include "engine/Log.h"

namespace engine {

InputTimeline InputTimeline::Parse(const std::string& text) {
  InputTimeline timeline;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so messages give the line as an editor shows it.
    ++number;
    // A word starting with '#' starts a comment that runs to the end of the line; quoted text
    // may hold one.
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
      if (line[at] == '"') quoted = !quoted;
      // "text a#b" keeps its '#', while "text a #b" loses everything from the '#' on.
      if (!quoted && line[at] == '#' && (at == 0 || std::isspace(static_cast<unsigned char>(line[at - 1])))) {
        line.erase(at);
        break;
      }
    }
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    auto fail = [&](const std::string& why) {
      return std::runtime_error("line " + std::to_string(number) + ": " + why);
    };
    Event e;
    e.line = number;
    if (first == "wait" || first == "expect") {
      e.kind = first;
      std::string rest;
      std::getline(words, rest);
      // An empty text is refused because Saw would find it in whatever line came first.
      const size_t open = rest.find_first_not_of(" \t");
      const size_t close = open == std::string::npos ? open : rest.find('"', open + 1);
      if (open == std::string::npos || rest[open] != '"' || close == std::string::npos || close == open + 1)
        throw fail(first + " needs a text in double quotes");
      e.path = rest.substr(open + 1, close - open - 1);
      std::istringstream after(rest.substr(close + 1));
      if (e.kind == "wait") {
        std::string frames;
        if (!(after >> frames)) throw fail("wait needs the frames it may take after its text");
        try {
          size_t used = 0;
          e.within = std::stoll(frames, &used);
          // std::stoll stops quietly at the first character that is no digit, so "12x" would pass
          // as 12 without the length check. The throw lands in the catch below, which gives one
          // message for all bad numbers.
          if (used != frames.size() || e.within < 1) throw std::invalid_argument("frames");
        } catch (const std::exception&) {
          throw fail("wait takes a number of frames from 1, not '" + frames + "'");
        }
      }
      std::string extra;
      if (after >> extra) throw fail("unexpected '" + extra + "'");
      // Saw looks only for texts registered here; -1 means not seen yet. A text used by several
      // lines shares one entry. This must come before the event is moved away, as it reads the
      // path.
      timeline.seen_->firstFrame.emplace(e.path, -1);
      (e.kind == "wait" ? timeline.events_ : timeline.expects_).push_back(std::move(e));
      continue;
    }
    try {
      size_t used = 0;
      e.frame = std::stoll(first, &used);
      if (used != first.size() || e.frame < 1) throw std::invalid_argument("frame");
    } catch (const std::exception&) {
      throw fail("the frame must be a number from 1, not '" + first + "'");
    }
    if (!(words >> e.kind)) throw fail("missing event");
    if (e.kind == "press" || e.kind == "move" || e.kind == "release") {
      if (!(words >> e.x >> e.y)) throw fail(e.kind + " needs x and y");
    } else if (e.kind == "touch-down" || e.kind == "touch-move" || e.kind == "touch-up") {
      if (!(words >> e.finger >> e.x >> e.y)) throw fail(e.kind + " needs a finger id, x and y");
    } else if (e.kind == "scroll") {
      if (!(words >> e.x)) throw fail("scroll needs an amount");
    } else if (e.kind == "click") {
      if (!(words >> e.path)) throw fail("click needs a UI path");
    } else if (e.kind == "text") {
      std::getline(words, e.path);
      // Removes just the space that separates the word from its text; further leading spaces are
      // typed.
      if (!e.path.empty() && e.path.front() == ' ') e.path.erase(0, 1);
      // Spaces at the end (or before a comment) are invisible in the file: they are not typed.
      e.path.erase(e.path.find_last_not_of(" \t\r") + 1);
      // For a text of spaces alone the search above gives npos, and npos + 1 is 0, so everything
      // was erased and the line fails here.
      if (e.path.empty()) throw fail("text needs the text to type");
    } else if (e.kind == "key") {
      if (!(words >> e.path)) throw fail("key needs a key name");
    } else if (e.kind != "pause" && e.kind != "resume" && e.kind != "quit") {
      throw fail("unknown event '" + e.kind + "'");
    }
    std::string extra;
    if (words >> extra) throw fail("unexpected '" + extra + "'");
    timeline.events_.push_back(std::move(e));
  }
  // Each stretch between waits plays in frame order.
  for (auto from = timeline.events_.begin(); from != timeline.events_.end();) {
    // A wait stays where it is and events do not cross it. Frames 5 and 2, a wait, then frame 1
    // play as 2, 5, wait, 1. The sort is stable, so events of the same frame keep their order in
    // the file.
    auto to = std::find_if(from, timeline.events_.end(), [](const Event& e) { return e.kind == "wait"; });
    std::stable_sort(from, to, [](const Event& a, const Event& b) { return a.frame < b.frame; });
    from = to == timeline.events_.end() ? to : to + 1;
  }
  return timeline;
}

InputTimeline InputTimeline::Load(const std::string& path) {
  auto fail = [&path](const std::string& reason) {
    return std::runtime_error("input timeline " + path + ": " + reason);
  };
  std::error_code error;
  // On some systems a directory can be opened as a file and fails only when read, so it is refused
  // first with a clear reason.
  if (std::filesystem::is_directory(path, error)) throw fail(std::strerror(EISDIR));
  // Cleared so that an old error is not reported as the reason; the stream need not set errno,
  // hence the fallbacks.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fail(std::strerror(errno ? errno : ENOENT));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw fail(std::strerror(errno ? errno : EIO));
  try {
    return Parse(text.str());
  } catch (const std::runtime_error& e) {
    throw fail(e.what());
  }
}

// Plays what is due and stops at the first event that is not, leaving `next_` there for the next
// call. BeginFrame comes first, because it ends the previous frame's edges and would also end
// those of events fed before it.
void InputTimeline::Apply(int64_t frame, const Handlers& handlers) {
  Input::BeginFrame();
  for (; next_ < events_.size(); ++next_) {
    const Event& e = events_[next_];
    if (e.kind == "wait") {
      if (waitFrom_ < 0) waitFrom_ = frame;
      // Frames after a wait count from `base_`. For a wait reached in frame 10, a text seen in
      // frame 4 gives base 9, so an event at frame 1 plays in frame 10 itself. A text seen in
      // frame 15 gives base 15, and that event plays in frame 16.
      if (auto seen = FirstSeen(e.path)) {
        // Text that appeared before the wait began lets the next stretch start at once.
        base_ = std::max(*seen, waitFrom_ - 1);
        waitFrom_ = -1;
        continue;
      }
      // A wait of 5 frames reached in frame 10 gives up in frame 15 if the text is still unseen by
      // then. Moving the cursor to the end drops the remaining events.
      if (frame - waitFrom_ >= e.within) {
        timedOut_.emplace_back(e.line, "line " + std::to_string(e.line) + ": \"" + e.path +
                                           "\" did not appear within " + std::to_string(e.within) +
                                           " frames");
        Log::Error("input timeline " + timedOut_.back().second);
        next_ = events_.size();
        if (handlers.quit) handlers.quit();
      }
      return;
    }
    // Events of a stretch are in frame order, so once one is not due, none after it is.
    if (base_ + e.frame > frame) return;
    if (e.kind == "press") {
      Input::Press({e.x, e.y});
      if (handlers.press) handlers.press(e.x, e.y);
    } else if (e.kind == "move") {
      Input::Move({e.x, e.y});
    } else if (e.kind == "release") {
      Input::Release({e.x, e.y});
    } else if (e.kind == "touch-down") {
      // Asked before TouchDown, which would add this finger to the count. Only a first finger is
      // reported as a press, since it also acts as the mouse.
      bool first = Input::TouchCount() == 0;
      Input::TouchDown(e.finger, {e.x, e.y});
      if (first && handlers.press) handlers.press(e.x, e.y);
    } else if (e.kind == "touch-move") {
      Input::TouchMove(e.finger, {e.x, e.y});
    } else if (e.kind == "touch-up") {
      Input::TouchUp(e.finger, {e.x, e.y});
    } else if (e.kind == "scroll") {
      Input::Scroll(e.x);
    } else if (e.kind == "click") {
      // An empty answer means that the click was applied, and so does a missing handler. A failed
      // click is noted and the timeline goes on.
      if (std::string why = handlers.click ? handlers.click(e.path) : std::string(); !why.empty()) {
        notApplied_.push_back("line " + std::to_string(e.line) + ": " + why);
        Log::Warning("input timeline " + notApplied_.back());
      }
    } else if (e.kind == "text") {
      Input::TypeText(e.path);
    } else if (e.kind == "key") {
      Input::PressKey(e.path);
    } else if (e.kind == "pause" || e.kind == "resume") {
      if (handlers.pause) handlers.pause(e.kind == "pause");
    } else if (e.kind == "quit") {
      // The loop does not stop here, so later events due in the same frame are still applied.
      if (handlers.quit) handlers.quit();
    }
  }
}

// Matches the text anywhere in the line, and one line may satisfy several texts. Only the first
// appearance is kept, so a second wait for the same text ends at once.
void InputTimeline::Saw(std::string_view line, int64_t frame) {
  std::lock_guard lock(seen_->mutex);
  for (auto& [text, first] : seen_->firstFrame)
    if (first < 0 && line.find(text) != std::string_view::npos) first = frame;
}

std::optional<int64_t> InputTimeline::FirstSeen(const std::string& text) const {
  std::lock_guard lock(seen_->mutex);
  auto it = seen_->firstFrame.find(text);
  if (it == seen_->firstFrame.end() || it->second < 0) return std::nullopt;
  return it->second;
}

// Lists the waits and expectations that were not met, without changing the timeline. Of the waits
// still ahead only the first is named, because those behind it were never reached.
std::vector<std::string> InputTimeline::Unmet() const {
  std::vector<std::pair<int, std::string>> unmet = timedOut_;
  if (timedOut_.empty())
    for (size_t i = next_; i < events_.size(); ++i)
      if (events_[i].kind == "wait") {
        unmet.emplace_back(events_[i].line, "line " + std::to_string(events_[i].line) +
                                                ": the run ended before \"" + events_[i].path +
                                                "\" appeared");
        break;
      }
  for (const auto& e : expects_)
    if (!FirstSeen(e.path))
      unmet.emplace_back(e.line, "line " + std::to_string(e.line) + ": \"" + e.path + "\" never appeared");
  // Sorted by line number, so that waits and expectations appear in the order of the file.
  std::stable_sort(unmet.begin(), unmet.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (auto& [line, why] : unmet) lines.push_back(std::move(why));
  return lines;
}

}  // namespace engine
