// Input timelines: parsing (comments, blank lines, errors naming the line) and replay frame by
// frame into the pointer state and the click, pause and quit handlers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/InputTimeline.h"

using engine::Input;
using engine::InputTimeline;
using engine::TouchPhase;

namespace {

// Returns the message Parse threw, or "no error", which matches no expected message, so a text
// accepted by mistake fails its comparison.
std::string ParseError(const std::string& text) {
  try {
    InputTimeline::Parse(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(InputTimelineTest, ParsesEventsSkippingCommentsAndBlankLines) {
  const auto timeline = InputTimeline::Parse(
      "# a session\n"
      "\n"
      "   \t\n"
      "10 press 640 360\n"
      "  #indented comment\n"
      "11\tmove\t700.5   -3\n"
      "12 release 700 360\r\n"
      "13 scroll -1.5\n"
      "20 click LoadingPanel/startButton\n"
      "30 pause\n"
      "40 resume\n"
      "50 quit");
  const auto& e = timeline.Events();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].frame, 10);
  EXPECT_EQ(e[0].kind, "press");
  EXPECT_EQ(e[0].x, 640);
  EXPECT_EQ(e[0].y, 360);
  EXPECT_EQ(e[0].line, 4);
  EXPECT_EQ(e[1].kind, "move");
  // 700.5 and -1.5 are exact in a float, so comparing for equality is sound.
  EXPECT_EQ(e[1].x, 700.5f);
  EXPECT_EQ(e[1].y, -3);
  EXPECT_EQ(e[1].line, 6);
  EXPECT_EQ(e[2].kind, "release");
  EXPECT_EQ(e[3].kind, "scroll");
  // A scroll has a single amount, which is kept in x.
  EXPECT_EQ(e[3].x, -1.5f);
  EXPECT_EQ(e[4].path, "LoadingPanel/startButton");
  EXPECT_EQ(e[5].kind, "pause");
  EXPECT_EQ(e[6].kind, "resume");
  EXPECT_EQ(e[7].kind, "quit");
  EXPECT_EQ(e[7].line, 12);
  // A text without events is valid and gives an empty timeline.
  EXPECT_TRUE(InputTimeline::Parse("").Events().empty());
  EXPECT_TRUE(InputTimeline::Parse("# only a comment\n\n").Events().empty());
}

// The sort has to be stable. On frame 5 "quit" stays before "pause" because the file has them so,
// and on frame 2 a press has to stay before its release.
TEST(InputTimelineTest, EventsAreOrderedByFrameKeepingFileOrderWithinAFrame) {
  const auto timeline = InputTimeline::Parse("5 quit\n2 press 1 1\n5 pause\n2 release 1 1\n1 resume\n");
  std::vector<std::string> order;
  for (const auto& e : timeline.Events()) order.push_back(std::to_string(e.frame) + " " + e.kind);
  EXPECT_EQ(order, (std::vector<std::string>{"1 resume", "2 press", "2 release", "5 quit", "5 pause"}));
}

TEST(InputTimelineTest, MalformedLinesAreRejectedNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The whole word has to be a number, so "10x" is refused as much as "x". Twenty nines do not fit
  // a 64-bit integer and must be an error, not a wrapped frame. Words left over after an event's
  // arguments are errors too.
  const Case cases[] = {
      {"x press 1 2", "line 1: the frame must be a number from 1, not 'x'"},
      {"# ok\n0 quit", "line 2: the frame must be a number from 1, not '0'"},
      {"\n\n-4 quit", "line 3: the frame must be a number from 1, not '-4'"},
      {"10x quit", "line 1: the frame must be a number from 1, not '10x'"},
      {"99999999999999999999 quit", "line 1: the frame must be a number from 1"},
      {"1 quit\n7", "line 2: missing event"},
      {"3 jump", "line 1: unknown event 'jump'"},
      {"3 press 10", "line 1: press needs x and y"},
      {"3 move", "line 1: move needs x and y"},
      {"3 release a b", "line 1: release needs x and y"},
      {"3 scroll", "line 1: scroll needs an amount"},
      {"3 click", "line 1: click needs a UI path"},
      {"3 text", "line 1: text needs the text to type"},
      {"3 key", "line 1: key needs a key name"},
      {"3 key Return now", "line 1: unexpected 'now'"},
      {"3 quit now", "line 1: unexpected 'now'"},
      {"3 press 1 2 3", "line 1: unexpected '3'"},
  };
  for (const auto& c : cases) {
    const std::string error = ParseError(c.text);
    // Only the start is compared, since the row with the huge number leaves out the end of its
    // message.
    EXPECT_TRUE(error.starts_with(c.message)) << c.text << " -> " << error;
  }
}

// Every failure begins with the same words and the path; the reason that follows is the system's
// own for the file, or the parser's for a line in it.
TEST(InputTimelineTest, LoadReadsAFileAndNamesTheFileAndTheReasonOfAFailure) {
  const auto path =
      std::filesystem::temp_directory_path() / ("timeline-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << "# replay\n3 quit\n";
  EXPECT_EQ(InputTimeline::Load(path.string()).Events().size(), 1u);
  // Removed now so that the same path serves as the missing file below.
  std::filesystem::remove(path);
  try {
    InputTimeline::Load(path.string());
    ADD_FAILURE() << "a missing file loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "input timeline " + path.string() + ": No such file or directory");
  }
  // The temporary folder surely exists, so this fails for being a folder and not for being absent.
  const auto folder = path.parent_path();
  try {
    InputTimeline::Load(folder.string());
    ADD_FAILURE() << "a folder loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "input timeline " + folder.string() + ": Is a directory");
  }
  // The path is free again, so the file written here holds only the bad line.
  std::ofstream(path) << "3 jump\n";
  try {
    InputTimeline::Load(path.string());
    ADD_FAILURE() << "a bad event loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "input timeline " + path.string() + ": line 1: unknown event 'jump'");
  }
  std::filesystem::remove(path);
}

// Input's state is static and shared by all tests, so it is reset both before and after each. The
// handlers only record their calls, in the order they come.
class InputTimelineApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    // An empty string tells the timeline that the click worked; any other text is the reason it
    // did not.
    handlers.click = [this](const std::string& path) {
      calls.push_back("click " + path);
      return std::string();
    };
    handlers.pause = [this](bool paused) { calls.push_back(paused ? "pause" : "resume"); };
    handlers.quit = [this] { calls.push_back("quit"); };
    handlers.press = [this](float x, float y) {
      // The pointer is already down when the press handler runs.
      calls.push_back("press " + std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)) + (Input::GetMouseButton(0) ? " held" : " up"));
    };
  }
  void TearDown() override { Input::Reset(); }

  // Hands over the recorded calls and leaves the list empty, so each check sees only what came
  // since the last one.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  InputTimeline::Handlers handlers;
  std::vector<std::string> calls;
};

TEST_F(InputTimelineApplyTest, PointerEventsDriveTouchPhasesAndMouseEdges) {
  auto timeline = InputTimeline::Parse(
      "2 press 100 200\n"
      "4 move 110 190\n"
      "5 move 120 180\n"
      "5 move 130 170\n"
      "7 release 135 165\n"
      "9 scroll -1.5\n"
      "9 scroll 0.5\n");
  // One row is the expected state after Apply has run for that frame. The phase and the delta are
  // compared only when there is a touch, so in rows without one they are placeholders; x and y are
  // also the mouse position and count in every row.
  struct Expect {
    int frame;
    int touches;
    TouchPhase phase;
    float x, y, dx, dy;
    bool held, down, up;
    float scroll;
  };
  // The release on frame 7 still shows one touch, now Ended, with the last step from (130, 170) to
  // (135, 165) as its delta; the touch is gone on frame 8. The mouse stays where it was lifted.
  // The two scrolls on frame 9 add up to -1.5 + 0.5 = -1, and frame 10 starts again from 0.
  const Expect frames[] = {
      {1, 0, TouchPhase::Began, 0, 0, 0, 0, false, false, false, 0},
      {2, 1, TouchPhase::Began, 100, 200, 0, 0, true, true, false, 0},
      {3, 1, TouchPhase::Stationary, 100, 200, 0, 0, true, false, false, 0},
      {4, 1, TouchPhase::Moved, 110, 190, 10, -10, true, false, false, 0},
      // Two moves in one frame: the delta is the whole way since the last frame.
      {5, 1, TouchPhase::Moved, 130, 170, 20, -20, true, false, false, 0},
      {6, 1, TouchPhase::Stationary, 130, 170, 0, 0, true, false, false, 0},
      {7, 1, TouchPhase::Ended, 135, 165, 5, -5, false, false, true, 0},
      {8, 0, TouchPhase::Began, 135, 165, 0, 0, false, false, false, 0},
      {9, 0, TouchPhase::Began, 135, 165, 0, 0, false, false, false, -1},
      {10, 0, TouchPhase::Began, 135, 165, 0, 0, false, false, false, 0},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(f.frame));
    // Frames without events are applied too: that is what turns Began into Stationary and ends the
    // button edges and the scroll.
    timeline.Apply(f.frame, handlers);
    ASSERT_EQ(Input::TouchCount(), f.touches);
    if (f.touches) {
      const auto touch = Input::GetTouch(0);
      EXPECT_EQ(touch.phase, f.phase);
      EXPECT_EQ(touch.position, (engine::Vector2{f.x, f.y}));
      EXPECT_EQ(touch.deltaPosition, (engine::Vector2{f.dx, f.dy}));
    }
    EXPECT_EQ(Input::MousePosition(), (engine::Vector3{f.x, f.y, 0}));
    EXPECT_EQ(Input::GetMouseButton(0), f.held);
    EXPECT_EQ(Input::GetMouseButtonDown(0), f.down);
    EXPECT_EQ(Input::GetMouseButtonUp(0), f.up);
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_EQ(Input::ScrollDelta(), f.scroll);
  }
  EXPECT_EQ(Take(), (std::vector<std::string>{"press 100,200 held"}));
}

// GetTouch takes a position in the list while the file names fingers by id, so the two have to be
// kept apart: position 1 is finger 9 here, until finger 4 leaves.
TEST_F(InputTimelineApplyTest, SeveralFingersKeepTheirIdsAndTheFirstDrivesTheMouse) {
  auto timeline = InputTimeline::Parse(
      "1 touch-down 4 100 100\n"
      "2 touch-down 9 300 100\n"
      "3 touch-move 9 310 120\n"
      "3 touch-move 4 90 100\n"
      "4 touch-up 4 80 100\n"
      "5 touch-move 4 0 0\n"  // lifted already: nothing happens
      "6 touch-up 9 320 120\n");
  timeline.Apply(1, handlers);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  timeline.Apply(2, handlers);
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 9);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  timeline.Apply(3, handlers);
  // Finger 9 went from (300, 100) to (310, 120), measured apart from finger 4, which moved on the
  // same frame.
  EXPECT_EQ(Input::GetTouch(1).deltaPosition, (engine::Vector2{10, 20}));
  EXPECT_EQ(Input::MousePosition(), (engine::Vector3{90, 100, 0}));  // finger 4 drives the mouse
  timeline.Apply(4, handlers);
  // A lifted finger stays listed for the frame of its release.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  timeline.Apply(5, handlers);
  ASSERT_EQ(Input::TouchCount(), 1);
  // Finger 4 has left the list, so finger 9 has moved up to position 0.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 9);
  EXPECT_FALSE(Input::GetMouseButton(0));  // the second finger does not take the mouse over
  // Still where finger 4 was lifted: its late move to (0, 0) changed nothing.
  EXPECT_EQ(Input::MousePosition(), (engine::Vector3{80, 100, 0}));
  timeline.Apply(6, handlers);
  // One frame more, because finger 9 still counts as a touch on frame 6, where it is lifted.
  timeline.Apply(7, handlers);
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_EQ(Take(), (std::vector<std::string>{"press 100,100 held"}));  // the first finger only
  // touch-down takes an id before x and y, so two numbers are one too few.
  EXPECT_THROW(InputTimeline::Parse("1 touch-down 100 100\n"), std::runtime_error);
}

TEST_F(InputTimelineApplyTest, HandlersRunInFileOrderOnTheirFrame) {
  auto timeline = InputTimeline::Parse(
      "3 click Panel/ok\n"
      "3 pause\n"
      "4 resume\n"
      "4 click Panel/cancel\n"
      "6 quit\n");
  // Entry frame - 1 holds the calls of that frame; the empty ones check that nothing comes early
  // or twice.
  const std::vector<std::vector<std::string>> expected = {
      {}, {}, {"click Panel/ok", "pause"}, {"resume", "click Panel/cancel"}, {}, {"quit"}, {}};
  for (int frame = 1; frame <= 7; ++frame) {
    timeline.Apply(frame, handlers);
    EXPECT_EQ(Take(), expected[frame - 1]) << "frame " << frame;
  }
}

// The first call is for frame 4, so everything due up to then is delivered in frame order. The
// press meant for frame 3 shows its edge on frame 4, and a later call does not repeat it.
TEST_F(InputTimelineApplyTest, AFrameThatWasSkippedDeliversItsEventsLateAndOnce) {
  auto timeline = InputTimeline::Parse("2 pause\n3 press 5 6\n4 quit\n");
  timeline.Apply(4, handlers);
  EXPECT_EQ(Take(), (std::vector<std::string>{"pause", "press 5,6 held", "quit"}));
  timeline.Apply(5, handlers);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(Input::GetMouseButtonDown(0)) << "the press edge ended with its frame";
  EXPECT_TRUE(Input::GetMouseButton(0));
}

TEST_F(InputTimelineApplyTest, TextAndKeysAreThisFramesKeyboardInput) {
  // Of the two spaces before "two" the first separates and the second is typed. The space before
  // the '#' goes with the comment, so the first line ends at the word.
  auto timeline =
      InputTimeline::Parse("2 text Central 中央 # station\n2 key Backspace\n2 text  two\n3 key Return\n");
  timeline.Apply(1, handlers);
  EXPECT_EQ(Input::TypedText(), "");
  timeline.Apply(2, handlers);
  // One space after the word separates; spaces at the end are not typed.
  EXPECT_EQ(Input::TypedText(), "Central 中央 two");
  // Key names are given in lower case however the file spells them.
  EXPECT_EQ(Input::KeysDown(), (std::vector<std::string>{"backspace"}));
  timeline.Apply(3, handlers);
  // Text typed on frame 2 must not be seen again on frame 3.
  EXPECT_EQ(Input::TypedText(), "");
  EXPECT_EQ(Input::KeysDown(), (std::vector<std::string>{"return"}));
}

// These lines begin without a frame number. Text in quotes is taken as it is, double spaces
// included.
TEST(InputTimelineTest, WaitAndExpectTakeAQuotedTextAndAWaitItsFrames) {
  const auto timeline = InputTimeline::Parse(
      "wait \"station #3 opened\" 300  # the panel\n"
      "2 press 1 2\n"
      "expect \"tapped  Central\"\n");
  ASSERT_EQ(timeline.Events().size(), 2u) << "an expectation is no event";
  EXPECT_EQ(timeline.Events()[0].kind, "wait");
  EXPECT_EQ(timeline.Events()[0].path, "station #3 opened") << "a '#' inside quotes is text";
  EXPECT_EQ(timeline.Events()[0].within, 300);
  // Nothing has run yet, so both the wait and the expectation are open, each with its own wording.
  EXPECT_TRUE(timeline.Unmet() ==
              (std::vector<std::string>{"line 1: the run ended before \"station #3 opened\" appeared",
                                        "line 3: \"tapped  Central\" never appeared"}));
  // Parsing refuses an empty text, a missing closing quote and a wait without a frame limit of at
  // least 1. An expectation takes no limit, so a number after it is left over.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"wait station 30\n", "line 1: wait needs a text in double quotes"},
      {"wait \"station 30\n", "line 1: wait needs a text in double quotes"},
      {"expect \"\"\n", "line 1: expect needs a text in double quotes"},
      {"wait \"station\"\n", "line 1: wait needs the frames it may take after its text"},
      {"wait \"station\" 0\n", "line 1: wait takes a number of frames from 1, not '0'"},
      {"wait \"station\" 3x\n", "line 1: wait takes a number of frames from 1, not '3x'"},
      {"expect \"station\" 30\n", "line 1: unexpected '30'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.text;
}

// A wait splits the file into stretches, and the frames after it are counted from the one its text
// appeared in. With the text seen on frame 7, the lines for 1 and 2 fall on frames 8 and 9.
TEST_F(InputTimelineApplyTest, LinesAfterAWaitCountFromTheFrameItsTextAppearedIn) {
  auto timeline = InputTimeline::Parse(
      "1 click A/first\n"
      "wait \"ready\" 50\n"
      "2 click A/second\n"
      "1 click A/sooner\n"
      "expect \"done\"\n");
  std::vector<std::vector<std::string>> seen;
  for (int frame = 1; frame <= 12; ++frame) {
    timeline.Apply(frame, handlers);
    seen.push_back(Take());
    // Reported after frame 7 has been applied. The text only has to occur within the line, here
    // inside "[game] all ready now".
    if (frame == 7) timeline.Saw("[game] all ready now", frame);
  }
  const std::vector<std::string> none;
  EXPECT_EQ(seen[0], (std::vector<std::string>{"click A/first"}));
  // Frame 2 passes with a line marked 2 in the file, but that line waits behind the text and does
  // not count from the start.
  for (int frame = 2; frame <= 7; ++frame) EXPECT_EQ(seen[frame - 1], none) << "frame " << frame;
  EXPECT_EQ(seen[7], (std::vector<std::string>{"click A/sooner"}))
      << "frame 8: the stretch is sorted by frame";
  EXPECT_EQ(seen[8], (std::vector<std::string>{"click A/second"})) << "frame 9";
  EXPECT_EQ(timeline.Unmet(), (std::vector<std::string>{"line 5: \"done\" never appeared"}));
  // An expectation has no place in the order of frames: seeing its text at any time settles it.
  timeline.Saw("done", 12);
  EXPECT_TRUE(timeline.Unmet().empty());
  EXPECT_FALSE(std::count(calls.begin(), calls.end(), "quit"));
}

// The wait starts with the run and allows 3 frames, so frame 4 is the first one too late. Frames 5
// and 6 are applied to show that quit is not called again.
TEST_F(InputTimelineApplyTest, AWaitThatRunsOutQuitsAndNamesItsLine) {
  auto timeline = InputTimeline::Parse("\nwait \"ready\" 3\n1 click A/never\n");
  timeline.Saw("not yet", 1);
  for (int frame = 1; frame <= 6; ++frame) timeline.Apply(frame, handlers);
  EXPECT_EQ(Take(), (std::vector<std::string>{"quit"})) << "once, on frame 4; the click never comes";
  EXPECT_EQ(timeline.Unmet(), (std::vector<std::string>{"line 2: \"ready\" did not appear within 3 frames"}));
  // Text seen before a wait begins lets the lines after it start at once.
  auto early = InputTimeline::Parse("5 pause\nwait \"ready\" 3\n1 resume\n");
  early.Saw("ready", 2);
  for (int frame = 1; frame <= 5; ++frame) early.Apply(frame, handlers);
  EXPECT_EQ(Take(), (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(InputTimelineApplyTest, AClickThatCannotBeAppliedIsNamedByItsLine) {
  // Replaces the fixture's handler with one that refuses each click and gives its reason.
  handlers.click = [](const std::string& path) { return "no button " + path; };
  auto timeline = InputTimeline::Parse("# header\n2 click Panel/gone\n");
  timeline.Apply(2, handlers);
  // The reason is kept with the number of its line, which counts the header comment.
  EXPECT_EQ(timeline.NotApplied(), (std::vector<std::string>{"line 2: no button Panel/gone"}));
  EXPECT_TRUE(timeline.Unmet().empty()) << "a warning, which only a strict run fails on";
}

TEST_F(InputTimelineApplyTest, EventsWithoutAHandlerAreDropped) {
  auto timeline = InputTimeline::Parse("1 click A/b\n1 pause\n1 quit\n1 press 1 2\n");
  // These handlers are empty functions, and calling one would throw, so Apply has to skip them.
  timeline.Apply(1, InputTimeline::Handlers{});
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "the pointer itself is fed without handlers";
}

}  // namespace

namespace {

// A '#' starts a comment only at the beginning of a word, so UI paths may contain one.
TEST(InputTimelineCommentTest, AWordStartingWithHashCommentsOutTheRestOfTheLine) {
  auto timeline = engine::InputTimeline::Parse(
      "10 press 640 360   # pointer down\n"
      "20 click Panel/start#1  # a '#' inside a word is part of it\n");
  ASSERT_EQ(timeline.Events().size(), 2u);
  EXPECT_EQ(timeline.Events()[0].kind, "press");
  EXPECT_EQ(timeline.Events()[1].path, "Panel/start#1");
}

}  // namespace

namespace {

using engine::Input;

// These tests call Input directly, without a timeline, so each has to start its frames itself with
// BeginFrame.
class InputKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
};

TEST_F(InputKeysTest, AKeyIsDownForOneFrameHeldUntilReleasedAndUpForOneFrame) {
  Input::BeginFrame();
  Input::KeyDown("a");
  Input::KeyDown("a");  // a repeat while held
  EXPECT_TRUE(Input::GetKeyDown("a"));
  EXPECT_TRUE(Input::GetKey("a"));
  EXPECT_FALSE(Input::GetKey("b"));
  // A new frame ends the press edge but not the hold: the key counts as held until KeyUp.
  Input::BeginFrame();
  Input::KeyDown("a");
  EXPECT_FALSE(Input::GetKeyDown("a")) << "a repeat is no new press";
  EXPECT_TRUE(Input::GetKey("a"));
  Input::KeyUp("a");
  // The release shows at once, in the same frame, and the next BeginFrame ends it.
  EXPECT_TRUE(Input::GetKeyUp("a"));
  EXPECT_FALSE(Input::GetKey("a"));
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetKeyUp("a"));
  Input::KeyUp("a");
  EXPECT_FALSE(Input::GetKeyUp("a")) << "a key that is not held is not released";
}

// Pieces typed within a frame are joined in order with nothing put between them, and BeginFrame
// empties the text.
TEST_F(InputKeysTest, TypedTextCollectsTheFramesTextAndStartsOverEachFrame) {
  Input::BeginFrame();
  Input::TypeText("Cen");
  Input::TypeText("tral 站");
  EXPECT_EQ(Input::TypedText(), "Central 站");
  Input::BeginFrame();
  EXPECT_EQ(Input::TypedText(), "");
}

TEST_F(InputKeysTest, HoveringMovesTheMouseOnlyWhileNoFingerDrivesIt) {
  Input::BeginFrame();
  // Hovering sets the position without pressing a button.
  Input::Hover({10, 20});
  EXPECT_EQ(Input::MousePosition().x, 10);
  EXPECT_FALSE(Input::GetMouseButton(0));
  Input::Press({30, 40});
  Input::Hover({50, 60});
  EXPECT_EQ(Input::MousePosition().x, 30) << "the finger down drives the mouse";
  Input::Release({35, 40});
  // The finger was lifted in this very frame, and hovering already moves the mouse again.
  Input::Hover({70, 80});
  EXPECT_EQ(Input::MousePosition().y, 80);
}

}  // namespace
