#pragma once
// A replayable session: events by frame number, read from a text file, one event a line:
//
//   # frame  event    arguments
//   10       press    640 360        pointer down at x y (screen pixels, origin bottom left)
//   11       move     700 360
//   12       release  700 360
//   13       scroll   -1.5
//   14       touch-down  1  400 300          finger 1 down at x y (fingers are any ids; press,
//   15       touch-move  1  420 300          move and release are finger 0)
//   16       touch-up    1  420 300
//   20       click    LoadingPanel/startButton   a UI button by path
//   21       text     Central 中央         keyboard text: the rest of the line, without the
//                                         space after the word and the spaces at its end
//   22       key      Backspace             a key by name, any case (Return, Backspace, Escape, ...)
//   30       pause                   the app goes to the background
//   40       resume
//   50       quit
//   wait "station panel opened" 300   the lines after it wait until the game has printed or
//                                      logged a line holding the text, and count their frames
//                                      from the frame it appeared in; after 300 frames without
//                                      it the run fails
//   expect "tapped Central"            the run fails if no line has held the text by its end
//
// Blank lines are skipped, and a word starting with '#' (outside quotes) comments out the rest of
// its line. Events of one frame apply in file order at the start of that frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class InputTimeline {
 public:
  struct Event {
    int64_t frame = 0;
    std::string kind;  // press, move, release, touch-down, touch-move, touch-up, scroll, click, text, key,
                       // pause, resume, quit, wait, expect
    int finger = 0;
    float x = 0, y = 0;
    std::string path;    // click; text: the text; key: the key's name; wait, expect: the awaited text
    int64_t within = 0;  // wait: frames
    int line = 0;
  };

  // Throw std::runtime_error naming the line of a malformed event; Load also names the file
  // and, when it cannot be read, the reason.
  static InputTimeline Parse(const std::string& text);
  static InputTimeline Load(const std::string& path);

  const std::vector<Event>& Events() const { return events_; }

  // What the events of a frame do beyond the pointer (which Apply feeds to Input itself).
  struct Handlers {
    std::function<std::string(const std::string& path)> click;  // why it could not; empty when it did
    std::function<void(bool paused)> pause;
    std::function<void()> quit;
    std::function<void(float x, float y)> press;  // after Input has it (UI hit testing); also
                                                  // for the touch-down of a first finger
  };
  void Apply(int64_t frame, const Handlers& handlers);

  // A line the game wrote in `frame`; any thread.
  void Saw(std::string_view line, int64_t frame);

  // Events that could not be applied ("line 12: no button ..."), in order.
  const std::vector<std::string>& NotApplied() const { return notApplied_; }
  // Waits that ran out or never ended and expectations not met, in file order; the run fails.
  std::vector<std::string> Unmet() const;

 private:
  std::optional<int64_t> FirstSeen(const std::string& text) const;

  std::vector<Event> events_;  // in file order, sorted by frame between waits
  std::vector<Event> expects_;
  size_t next_ = 0;
  int64_t base_ = 0;       // the frame the current stretch of events counts from
  int64_t waitFrom_ = -1;  // the frame the current wait began in
  std::vector<std::string> notApplied_;
  std::vector<std::pair<int, std::string>> timedOut_;  // line, why
  struct Seen {
    std::mutex mutex;
    std::map<std::string, int64_t> firstFrame;  // awaited text -> the frame it first appeared in
  };
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

}  // namespace engine
