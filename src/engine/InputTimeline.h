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
//
// Blank lines are skipped, and a word starting with '#' comments out the rest of its line. Events of one
// frame apply in file order at the start of that frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class InputTimeline {
 public:
  struct Event {
    int64_t frame = 0;
    std::string kind;  // press, move, release, touch-down, touch-move, touch-up, scroll, click, text, key,
                       // pause, resume, quit
    int finger = 0;
    float x = 0, y = 0;
    std::string path;  // click; text: the text; key: the key's name
    int line = 0;
  };

  // Throw std::runtime_error naming the line of a malformed event; Load also names the file
  // and, when it cannot be read, the reason.
  static InputTimeline Parse(const std::string& text);
  static InputTimeline Load(const std::string& path);

  const std::vector<Event>& Events() const { return events_; }

  // What the events of a frame do beyond the pointer (which Apply feeds to Input itself).
  struct Handlers {
    std::function<void(const std::string& path)> click;
    std::function<void(bool paused)> pause;
    std::function<void()> quit;
    std::function<void(float x, float y)> press;  // after Input has it (UI hit testing); also
                                                  // for the touch-down of a first finger
  };
  void Apply(int64_t frame, const Handlers& handlers);

 private:
  std::vector<Event> events_;
  size_t next_ = 0;
};

}  // namespace engine
