/*
 * Turns a text script into events sorted by frame, then plays them into Input and the caller's
 * handlers. Load reads the file, passes its text to Parse and puts the path in front of errors;
 * Parse stops at the first malformed line. Apply moves a cursor that never goes back, so it
 * expects rising frame numbers and plays each event once. It calls Input::BeginFrame itself, even
 * when no event is due, so input fed earlier for the same frame would lose its edges.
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

namespace engine {

InputTimeline InputTimeline::Parse(const std::string& text) {
  InputTimeline timeline;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so that an error names the line as an editor shows it.
    ++number;
    // A word starting with '#' starts a comment that runs to the end of the line.
    for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
      if (hash == 0 || std::isspace(static_cast<unsigned char>(line[hash - 1]))) {
        line.erase(hash);
        break;
      }
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    auto fail = [&](const std::string& why) {
      return std::runtime_error("line " + std::to_string(number) + ": " + why);
    };
    Event e;
    e.line = number;
    try {
      size_t used = 0;
      e.frame = std::stoll(first, &used);
      // std::stoll stops at the first character that is no digit, so "10x" would pass as 10
      // without the length check. A number too large throws as well and ends in the same message.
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
      // Takes the rest of the line with its inner spaces. Only one leading space is the separator;
      // a second one is typed.
      std::getline(words, e.path);
      if (!e.path.empty() && e.path.front() == ' ') e.path.erase(0, 1);
      // Spaces at the end (or before a comment) are invisible in the file: they are not typed.
      e.path.erase(e.path.find_last_not_of(" \t\r") + 1);
      // For text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
      // erase above empties the string.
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
  // Lines may come in any frame order, but Apply stops at the first event of a later frame and so
  // needs them sorted. The stable sort keeps file order within a frame.
  std::stable_sort(timeline.events_.begin(), timeline.events_.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });
  return timeline;
}

InputTimeline InputTimeline::Load(const std::string& path) {
  auto fail = [&path](const std::string& reason) {
    return std::runtime_error("input timeline " + path + ": " + reason);
  };
  std::error_code error;
  // Some platforms open a directory as a stream without complaint and fail only on reading, so
  // this is asked first.
  if (std::filesystem::is_directory(path, error)) throw fail(std::strerror(EISDIR));
  // Clears an error left by an earlier call, which would otherwise be reported as the reason here.
  // ENOENT stands in when the open sets none.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fail(std::strerror(errno ? errno : ENOENT));
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets the fail bit on text, not on in, so it gets past this check and gives a
  // timeline without events.
  if (in.bad()) throw fail(std::strerror(errno ? errno : EIO));
  try {
    return Parse(text.str());
  } catch (const std::runtime_error& e) {
    throw fail(e.what());
  }
}

void InputTimeline::Apply(int64_t frame, const Handlers& handlers) {
  Input::BeginFrame();
  // Events of skipped frames are caught up on: a first call with frame 12 plays those of frames
  // 10, 11 and 12 together.
  for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
    const Event& e = events_[next_];
    if (e.kind == "press") {
      Input::Press({e.x, e.y});
      if (handlers.press) handlers.press(e.x, e.y);
    } else if (e.kind == "move") {
      Input::Move({e.x, e.y});
    } else if (e.kind == "release") {
      Input::Release({e.x, e.y});
    } else if (e.kind == "touch-down") {
      // Has to be read before TouchDown, which adds the new finger to the count.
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
      if (handlers.click) handlers.click(e.path);
    } else if (e.kind == "text") {
      Input::TypeText(e.path);
    } else if (e.kind == "key") {
      Input::PressKey(e.path);
    } else if (e.kind == "pause" || e.kind == "resume") {
      // Handlers are optional, and calling an empty std::function would throw.
      if (handlers.pause) handlers.pause(e.kind == "pause");
    } else if (e.kind == "quit") {
      if (handlers.quit) handlers.quit();
    }
  }
}

}  // namespace engine
