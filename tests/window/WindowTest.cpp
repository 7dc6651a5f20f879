// The example played as a person plays it, in a real window: xvfb-run gives a virtual display,
// xdotool moves the mouse and presses keys, ImageMagick's import takes screenshots. Without
// xvfb-run (or xdotool, import) the tests skip. One test kills a bare Xvfb of its own under a
// running game.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Texture2D.h"
#include "engine/render/QualitySettings.h"
#include "engine/window/Window.h"
#include "support/ChildProcess.h"
#include "support/LoopbackPorts.h"
#include "support/VelmoraProcess.h"

namespace {

using namespace std::chrono_literals;
using e2e::fs::path;

// The example's screen in these tests, and where its Central station shows: the middle of the
// screen, two thirds of the way up (the place the example's tap-and-pan timeline taps).
constexpr int kWidth = 640, kHeight = 360;
constexpr int kStationX = kWidth / 2, kStationY = kHeight / 3;  // window pixels, origin top left

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Polls until `done` holds or the deadline passes; returns whether it held.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Runs `run` with DISPLAY and WAYLAND_DISPLAY unset, as on a machine without a display.
void WithoutDisplay(const std::function<void()>& run) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  run();
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

// A child process with stdout and stderr in files.
class Child {
 public:
  // With `ownGroup`, the child leads a process group of its own, which Stop ends as a whole.
  Child(std::vector<std::string> words, const path& out, const path& err, bool ownGroup = false)
      : out_(out), err_(err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      Wait(10s);
    }
  }
  bool Started() const { return pid_ > 0; }
  std::string Out() const { return e2e::ReadFile(out_); }
  std::string Err() const { return e2e::ReadFile(err_); }
  // The exit status, or -1 while it still runs at the deadline.
  int Wait(std::chrono::seconds deadline) {
    WaitFor(
        [this] {
          int status = 0;
          if (exited_ || waitpid(pid_, &status, WNOHANG) != pid_) return exited_;
          exited_ = true;
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        deadline);
    return exited_ ? status_ : -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  path out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// Runs a shell command line and returns its standard output (trailing newline removed).
std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// The address of a port that takes connections and never answers. Named as the login server,
// it keeps the example's network session open, so that the example plays until it is told to
// quit instead of quitting by itself a second after its session ends.
std::string AddressOf(const testsupport::QuietPort& port) {
  return "127.0.0.1:" + std::to_string(port.Port());
}

// One virtual display for the whole suite: xvfb-run keeps it while its command runs, a shell
// that reports the display's name and authority file, then waits while this process lives (so a
// test program that is killed leaves no display behind).
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnPath("xvfb-run") || !OnPath("xdotool") || !OnPath("import")) return;
    report_ = e2e::fs::temp_directory_path() / ("velmora-xvfb-" + std::to_string(::getpid()));
    const std::string script = "echo \"$$ $DISPLAY $XAUTHORITY\" > " + report_.string() + ".tmp && mv " +
                               report_.string() + ".tmp " + report_.string() + " && while kill -0 " +
                               std::to_string(::getpid()) + " 2>/dev/null; do sleep 1; done";
    // Test programs run side by side, each with its own display: they start their search for a
    // free display number at different numbers, and one that lost a race for a number (no
    // display, or one that takes no clients) tries again.
    for (int attempt = 0; attempt < 3 && sleeper_ < 0; ++attempt) {
      StopDisplay();
      const std::string first = std::to_string(100 + (::getpid() * 7 + attempt * 97) % 800);
      display_ = new Child({"xvfb-run", "-a", "-n", first, "-s", "-screen 0 1280x720x24", "sh", "-c", script},
                           report_.string() + ".out", report_.string() + ".err", true);
      WaitFor([] { return e2e::fs::exists(report_) || display_->Wait(0s) >= 0; }, 60s);
      if (!e2e::fs::exists(report_)) continue;
      std::istringstream words(e2e::ReadFile(report_));
      std::string display, authority;
      words >> sleeper_ >> display >> authority;
      ::setenv("DISPLAY", display.c_str(), 1);
      if (!authority.empty()) ::setenv("XAUTHORITY", authority.c_str(), 1);
      if (std::system("xdotool getmouselocation >/dev/null 2>&1") != 0) StopDisplay();
    }
  }
  static void StopDisplay() {
    if (sleeper_ > 0) ::kill(sleeper_, SIGTERM);  // xvfb-run then stops the display
    sleeper_ = -1;
    if (display_) {
      display_->Wait(10s);
      // Whatever of the group outlived xvfb-run (a display still shutting down) ends with it.
      if (display_->Started()) ::kill(-display_->Pid(), SIGTERM);
    }
    delete display_;
    display_ = nullptr;
    e2e::fs::remove(report_);
  }
  static void TearDownTestSuite() {
    StopDisplay();
    for (const char* suffix : {"", ".out", ".err"}) e2e::fs::remove(report_.string() + suffix);
  }
  void SetUp() override {
    if (!OnPath("xvfb-run") || !OnPath("xdotool") || !OnPath("import"))
      GTEST_SKIP() << "xvfb-run, xdotool and ImageMagick's import are needed for the window tests";
    ASSERT_GT(sleeper_, 0) << "xvfb-run gave no display: " << e2e::ReadFile(report_.string() + ".err");
  }

  // Starts the example in a window and waits for its map: the window shows and the loading
  // panel, which takes the taps while it is up, has handed over (a first run compiles the
  // shaders, so that may take seconds). With `quitsByItself`, its network session is the
  // example's own, which ends within seconds, and the example then quits.
  std::unique_ptr<Child> OpenExample(bool quitsByItself = false) {
    std::vector<std::string> words{VELMORA_BINARY,
                                   "run",
                                   "--window",
                                   "--screen",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                   "--data",
                                   (scratch_ / "data").string()};
    if (!quitsByItself) words.insert(words.end(), {"--set", "loginServer=" + AddressOf(login_)});
    words.push_back(VELMORA_EXAMPLE_GAME);
    auto game = std::make_unique<Child>(std::move(words), scratch_ / "out.txt", scratch_ / "err.txt");
    EXPECT_TRUE(game->Started());
    EXPECT_TRUE(
        WaitFor([&] { return !(window_ = Shell("xdotool search --name '^Velmora: '")).empty(); }, 60s))
        << "no window appeared: " << game->Err();
    window_ = window_.substr(0, window_.find('\n'));
    EXPECT_TRUE(
        WaitFor([&] { return game->Out().find("[railway] game messages ready") != std::string::npos; }, 60s))
        << game->Out() << game->Err();
    return game;
  }

  // Keys go where the pointer is (there is no window manager to give focus): into the window.
  void Key(const std::string& name) { Xdotool("mousemove --window " + window_ + " 5 5 key " + name); }
  void Xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
  }
  // The window's pixels on the virtual display, as a screenshot of the whole display cropped
  // to the window.
  std::unique_ptr<engine::Texture2D> Screenshot(const std::string& name) {
    auto image = TryScreenshot(name);
    EXPECT_TRUE(image) << "no screenshot of the window";
    return image ? std::move(image) : std::make_unique<engine::Texture2D>("image", 1, 1);
  }
  // The same, or none once the window has gone (or while it goes).
  std::unique_ptr<engine::Texture2D> TryScreenshot(const std::string& name) {
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + window_ + " 2>/dev/null");
    auto field = [&](const std::string& key) {
      size_t at = geometry.find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    if (field("WIDTH") < 0) return nullptr;
    const path file = scratch_ / name;
    const std::string crop = std::to_string(field("WIDTH")) + "x" + std::to_string(field("HEIGHT")) + "+" +
                             std::to_string(field("X")) + "+" + std::to_string(field("Y"));
    if (std::system(
            ("import -window root -crop " + crop + " +repage " + file.string() + " 2>/dev/null").c_str()) !=
        0)
      return nullptr;
    auto image = std::make_unique<engine::Texture2D>("image", 1, 1);
    if (!image->LoadImage(e2e::ReadFile(file))) return nullptr;
    return image;
  }
  static std::unique_ptr<engine::Texture2D> Load(const path& file) {
    auto image = std::make_unique<engine::Texture2D>("image", 1, 1);
    EXPECT_TRUE(image->LoadImage(e2e::ReadFile(file))) << file;
    return image;
  }

  e2e::Scratch scratch_;
  testsupport::QuietPort login_;
  std::string window_;
  static inline Child* display_ = nullptr;
  static inline path report_;
  static inline pid_t sleeper_ = -1;
};

double Brightness(const engine::Color& c) {
  return (c.r + c.g + c.b) / 3;
}

// The mean difference of two images of the same size, per channel from 0 to 1.
double MeanDifference(const engine::Texture2D& a, const engine::Texture2D& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const engine::Color p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      sum += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) / 3;
    }
  return sum / (static_cast<double>(a.Width()) * a.Height());
}

TEST_F(WindowTest, TheWindowShowsTheMapAsAHeadlessCaptureOfTheSameScreenDoes) {
  auto game = OpenExample();
  // A few frames after the loading panel handed over, the map is on the screen.
  std::this_thread::sleep_for(1s);
  const auto shot = Screenshot("window.png");
  ASSERT_EQ(shot->Width(), kWidth);
  ASSERT_EQ(shot->Height(), kHeight);
  double brightness = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) brightness += Brightness(shot->GetPixel(x, y));
  EXPECT_GT(brightness / (kWidth * kHeight), 0.05) << "the window is black";

  // The headless run captures the frame as far past the scripts' start as the screenshot was.
  const std::string out = game->Out(), entered = "Main() entered on frame ";
  const int frame = std::atoi(out.c_str() + out.find(entered) + entered.size()) + 60;
  e2e::Outcome headless;
  WithoutDisplay([&] {
    headless = e2e::RunVelmora({"run", "--screen", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                "--frames", std::to_string(frame), "--capture",
                                std::to_string(frame) + "=" + (scratch_ / "headless.png").string(), "--data",
                                (scratch_ / "headless-data").string(), VELMORA_EXAMPLE_GAME},
                               120s);
  });
  ASSERT_EQ(headless.exit, 0) << headless.err;
  EXPECT_LT(MeanDifference(*shot, *Load(scratch_ / "headless.png")), 0.05);
  Key("Escape");
  EXPECT_EQ(game->Wait(60s), 0) << game->Err();
}

// Screenshots taken one after another from the map's first frames to the example's own quit
// all show the ground. Index data uploaded for one draw once went into the vertex state of the
// mesh drawn before it, so for a few frames after the trains' steam began the window showed
// sky with the houses as slivers.
TEST_F(WindowTest, TheFramesShownUntilTheExampleQuitsByItselfShowTheGround) {
  auto game = OpenExample(/*quitsByItself=*/true);
  std::vector<double> skyShares;
  for (int shot = 0; game->Wait(0s) < 0 && shot < 200; ++shot) {
    auto image = TryScreenshot("shot.png");
    if (!image || image->Width() != kWidth || image->Height() != kHeight) continue;
    // The lower half of the map is ground, green over blue; the sky is blue over green.
    int sky = 0, pixels = 0;
    for (int y = 0; y < kHeight / 2; ++y)  // rows from the bottom
      for (int x = 0; x < kWidth; x += 4, ++pixels) {
        const engine::Color c = image->GetPixel(x, y);
        sky += c.b > c.g + 0.1f;
      }
    skyShares.push_back(static_cast<double>(sky) / pixels);
  }
  EXPECT_EQ(game->Wait(60s), 0) << game->Err();
  ASSERT_NE(game->Out().find("[railway] done, quitting"), std::string::npos) << game->Out();
  ASSERT_GE(skyShares.size(), 3u) << "too few screenshots of the map";
  for (size_t i = 0; i < skyShares.size(); ++i)
    EXPECT_LT(skyShares[i], 0.2) << "screenshot " << i + 1 << " of " << skyShares.size()
                                 << " shows sky over the ground";
}

TEST_F(WindowTest, AClickOnAStationTapsItAndADragPansTheCamera) {
  auto game = OpenExample();
  const std::string at = "mousemove --window " + window_ + " ";
  Xdotool(at + std::to_string(kStationX) + " " + std::to_string(kStationY) + " click 1");
  EXPECT_TRUE(WaitFor([&] { return game->Out().find("[railway] tapped Central") != std::string::npos; }, 30s))
      << game->Out();

  // A drag to the right in steps, each seen by its own frames: the first 60 pixels start the
  // pan, the rest move the camera.
  std::string drag = at + std::to_string(kStationX) + " " + std::to_string(kStationY + 30) + " mousedown 1";
  for (int step = 1; step <= 6; ++step)
    drag += " sleep 0.1 " + at + std::to_string(kStationX + 30 * step) + " " + std::to_string(kStationY + 30);
  Xdotool(drag + " sleep 0.1 mouseup 1");
  EXPECT_TRUE(
      WaitFor([&] { return game->Out().find("[railway] camera panned to x ") != std::string::npos; }, 30s))
      << game->Out();
  Key("Escape");
  EXPECT_EQ(game->Wait(60s), 0) << game->Err();
}

TEST_F(WindowTest, KeysSaveACapturePauseResumeAndQuitThroughTheAppsHooks) {
  auto game = OpenExample();
  auto logged = [&](const std::string& text) {
    return WaitFor([&] { return (game->Out() + game->Err()).find(text) != std::string::npos; }, 30s);
  };
  Key("F12");
  EXPECT_TRUE(logged("velmora run: saved " + (scratch_ / "data").string() + "/capture-")) << game->Err();
  Key("p");
  EXPECT_TRUE(logged("[railway] paused")) << game->Out();
  Key("p");
  EXPECT_TRUE(logged("[railway] resumed")) << game->Out();
  Key("Escape");
  ASSERT_EQ(game->Wait(60s), 0) << game->Err();
  EXPECT_TRUE(e2e::InOrder(game->Out(), {"[railway] saving\n[railway] paused\n", "[railway] resumed\n",
                                         "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(game->Out().find("[railway] done, quitting"), std::string::npos)
      << "the example quit by itself before Escape";
  bool captured = false;
  for (const auto& entry : e2e::fs::directory_iterator(scratch_ / "data"))
    captured = captured || (entry.path().filename().string().starts_with("capture-") &&
                            Load(entry.path())->Width() == kWidth);
  EXPECT_TRUE(captured);
}

// The mean brightness of the pixels of a rectangle of an image.
double MeanBrightness(const engine::Texture2D& image, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += Brightness(image.GetPixel(x, y));
  return sum / ((x1 - x0) * (y1 - y0));
}

TEST_F(WindowTest, F3ShowsTheFrameStatisticsOverTheGameAndF3HidesThem) {
  auto game = OpenExample();
  std::this_thread::sleep_for(1s);
  // The panel's corner of the screen (top left, in the window's pixels), away from its graph.
  const int x0 = kWidth * 20 / 1280, y0 = kHeight * 110 / 720, x1 = kWidth * 360 / 1280,
            y1 = kHeight * 190 / 720;
  const double before = MeanBrightness(*Screenshot("before.png"), x0, y0, x1, y1);
  Key("F3");
  std::this_thread::sleep_for(1s);
  const auto shown = Screenshot("shown.png");
  // Its dark backing dims the map; its lines of text are light.
  const double dimmed = MeanBrightness(*shown, x0, y0, x1, y1);
  EXPECT_LT(dimmed, before * 0.8) << "before " << before << ", with the panel " << dimmed;
  double brightest = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) brightest = std::max(brightest, Brightness(shown->GetPixel(x, y)));
  EXPECT_GT(brightest, 0.6) << "no text on the panel";
  Key("F3");
  std::this_thread::sleep_for(1s);
  const double after = MeanBrightness(*Screenshot("after.png"), x0, y0, x1, y1);
  EXPECT_GT(after, dimmed) << "the panel stayed";
  Key("Escape");
  EXPECT_EQ(game->Wait(60s), 0) << game->Err();
}

// The window's events as the engine sees them, pushed into SDL's queue in this process.
TEST_F(WindowTest, EventsReachInputInScreenPixelsWithTouchesAsFingersFromOne) {
  using engine::Input;
  engine::Window window("Velmora: events", 320, 180);
  EXPECT_EQ(engine::Screen::width, 320);
  EXPECT_EQ(engine::Screen::height, 180);
  std::vector<std::string> calls;
  const engine::Window::Handlers handlers{
      [&](float x, float y) {
        calls.push_back("press " + std::to_string(int(x)) + "," + std::to_string(int(y)));
      },
      [&] { calls.push_back("quit"); }, [&] { calls.push_back("pause"); },
      [&] { calls.push_back("capture"); }, [&] { calls.push_back("stats"); }};
  // The display's own events (exposure, focus, the pointer entering) go first.
  std::this_thread::sleep_for(200ms);
  window.PumpEvents(handlers);
  auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
  auto frame = [&] {
    Input::BeginFrame();
    window.PumpEvents(handlers);
  };
  Input::Reset();

  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = 100;
  event.button.y = 30;  // from the top
  push(event);
  event = {};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.preciseY = 1.5f;
  push(event);
  frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::MousePosition().x, 100);
  EXPECT_EQ(Input::MousePosition().y, 150) << "the origin is bottom left";
  EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 1.5f);
  EXPECT_EQ(calls, (std::vector<std::string>{"press 100,150"}));

  event = {};
  event.type = SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = 110;
  event.button.y = 30;
  push(event);
  frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::ScrollDelta(), 0) << "the wheel is this frame's";
  event = {};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.preciseY = 1.5f;
  event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // "natural" scrolling reports the wheel turned over
  push(event);
  frame();
  EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), -1.5f);

  auto touch = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  };
  calls.clear();
  touch(SDL_FINGERDOWN, 7001, 0.25f, 0.25f);
  touch(SDL_FINGERDOWN, 7002, 0.5f, 0.5f);
  frame();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(0).position.x, 80);
  EXPECT_EQ(Input::GetTouch(0).position.y, 135);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"press 80,135"})) << "only the first finger presses";
  touch(SDL_FINGERUP, 7001, 0.25f, 0.25f);
  frame();
  touch(SDL_FINGERDOWN, 7003, 0.75f, 0.5f);
  frame();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1) << "a lifted finger's id is free again";
  EXPECT_EQ(Input::GetTouch(1).position.x, 240);

  auto key = [&](Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    push(e);
  };
  calls.clear();
  key(SDL_KEYDOWN, SDLK_a);
  event = {};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", "站a");
  push(event);
  key(SDL_KEYDOWN, SDLK_F12);
  key(SDL_KEYDOWN, SDLK_F3);
  key(SDL_KEYDOWN, SDLK_p);
  key(SDL_KEYDOWN, SDLK_ESCAPE);
  frame();
  EXPECT_TRUE(Input::GetKeyDown("a"));
  EXPECT_TRUE(Input::GetKeyDown("escape"));
  EXPECT_EQ(Input::TypedText(), "站a");
  EXPECT_EQ(calls, (std::vector<std::string>{"capture", "stats", "pause", "quit"}));

  // Closing the window (SDL reports the last window's close as a quit) quits too.
  calls.clear();
  event = {};
  event.type = SDL_QUIT;
  push(event);
  frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"quit"}));
  Input::Reset();
}

TEST_F(WindowTest, ResizingTheWindowResizesTheScreen) {
  engine::Window window("Velmora: resize", 320, 180);
  std::string id;
  ASSERT_TRUE(
      WaitFor([&] { return !(id = Shell("xdotool search --name '^Velmora: resize$'")).empty(); }, 30s));
  Xdotool("windowsize " + id.substr(0, id.find('\n')) + " 400 250");
  EXPECT_TRUE(WaitFor(
      [&] {
        window.PumpEvents({});
        return engine::Screen::width == 400 && engine::Screen::height == 250;
      },
      30s))
      << engine::Screen::width << "x" << engine::Screen::height;
}

// The quality setting reaches the window's context at the next present, both ways.
TEST_F(WindowTest, TheVSyncSettingIsAppliedAtTheNextPresent) {
  const int saved = engine::QualitySettings::vSyncCount;
  engine::Window window("Velmora: vsync", 320, 180);
  if (SDL_GL_SetSwapInterval(1) != 0 || SDL_GL_SetSwapInterval(0) != 0)
    GTEST_SKIP() << "this display's GL driver cannot wait for refreshes: " << SDL_GetError();
  engine::QualitySettings::vSyncCount = 0;
  window.Present();
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
  engine::QualitySettings::vSyncCount = 1;
  window.Present();
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
  engine::QualitySettings::vSyncCount = 0;
  window.Present();
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
  engine::QualitySettings::vSyncCount = saved;
}

}  // namespace

namespace {

// The X server going away under a running game (killed, or its session ended) quits the game
// as closing its window does: the save and quit hooks run and the run exits 0. The display is
// a bare Xvfb of this test's own, so that killing it leaves the other tests' display alone.
TEST(WindowDisplayLossTest, AGameWhoseDisplayDiesQuitsThroughItsHooks) {
  const std::string xvfb = Shell("command -v Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is needed";
  // -displayfd: the server picks a free display number and prints it once it takes clients.
  testsupport::ChildProcess display(
      {xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x360x24"},
      testsupport::ChildProcess::Streams::Apart);
  const std::string number = display.ReadLine(60s);
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display";

  e2e::Scratch scratch;
  testsupport::QuietPort login;
  testsupport::ChildProcess game(
      {VELMORA_BINARY, "run", "--window", "--screen", "320x180", "--data", (scratch / "data").string(),
       "--set", "loginServer=" + AddressOf(login), VELMORA_EXAMPLE_GAME},
      testsupport::ChildProcess::Streams::Apart, {"DISPLAY=:" + number});
  ASSERT_TRUE(game.WaitFor("[railway] Main() entered", testsupport::ChildProcess::Stream::Out, 60s));
  display.Signal(SIGKILL);
  display.Wait();

  const e2e::Outcome run = game.Finish(60s);
  EXPECT_FALSE(run.killed) << "the game went on without its display";
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("[railway] saving\n[railway] quit\n")) << run.out;
  EXPECT_NE(run.err.find("the window's display connection broke"), std::string::npos) << run.err;
}

// Without a display a window run stops before the game starts, saying why, rather than
// playing unseen.
TEST(WindowWithoutDisplayTest, AWindowRunFailsNamingTheMissingDisplay) {
  e2e::Scratch scratch;
  e2e::Outcome run;
  WithoutDisplay([&] {
    run = e2e::RunVelmora(
        {"run", "--window", "--frames", "5", "--data", (scratch / "data").string(), VELMORA_EXAMPLE_GAME},
        std::chrono::seconds(120));
  });
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("velmora run: cannot open a window: no display"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("[railway]"), std::string::npos) << "the game started";
}

}  // namespace
