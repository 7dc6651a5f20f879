// The example's map through `velmora run`: the timeline's tap on a station and pan of the
// camera, and the screen and capture options refusing what they cannot do.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit = 0;
  std::string output;
};

// Test programs of other checkouts may run beside this one: the folder is this process's.
fs::path ScratchFolder(const std::string& name) {
  return fs::temp_directory_path() / ("velmora_maprun_" + std::to_string(::getpid()) + "_" + name);
}

// Runs `velmora run` with its data in the scratch folder, which is removed afterwards.
Outcome RunVelmora(const std::string& name, const std::string& arguments) {
  fs::path dir = ScratchFolder(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string command = std::string(VELMORA_BINARY) + " run --data " + (dir / "data").string() + " " +
                        arguments + " > " + (dir / "out").string() + " 2>&1";
  Outcome outcome;
  int status = std::system(command.c_str());
  outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir / "out");
  outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return outcome;
}

TEST(MapRunTest, TheTimelineTapsAStationAndPansTheCamera) {
  std::string timeline = std::string(VELMORA_SOURCE_DIR) + "/examples/railway/tests/tap-and-pan.txt";
  Outcome run = RunVelmora("timeline", "--frames 260 --input " + timeline);
  ASSERT_EQ(run.exit, 0) << run.output;
  size_t tap = run.output.find("[railway] tapped Central\n");
  size_t pan = run.output.find("[railway] camera panned to x -4.0\n");
  EXPECT_NE(tap, std::string::npos) << run.output;
  EXPECT_NE(pan, std::string::npos) << run.output;
  EXPECT_LT(tap, pan);
  EXPECT_EQ(run.output.find("tapped", pan), std::string::npos) << "the pan is not a tap";
}

TEST(MapRunTest, ScreenAndCaptureOptionsRefuseWhatTheyCannotDo) {
  struct Case {
    std::string arguments;
    int exit;
    std::string message;
  };
  const Case cases[] = {
      // A value of the wrong form is a wrong command line: exit 2.
      {"--screen 1280", 2, "--screen takes WxH, such as 1280x720, not '1280'"},
      {"--screen 0x720", 2, "--screen sizes run from 1 to 16384 pixels, not '0x720'"},
      {"--capture 0=a.png", 2, "--capture takes FRAME=FILE.png with FRAME from 1, not '0=a.png'"},
      {"--capture 5=", 2, "--capture takes FRAME=FILE.png with FRAME from 1, not '5='"},
      {"--set timeOfDay=noon", 2, "--set timeOfDay expects one of day|dusk|night|sunrise, not 'noon'"},
      // The boot scene has no camera, but its loading panel is drawn: that is the capture.
      {"--frames 3 --capture 2=" + (ScratchFolder("options") / "boot.png").string(), 0,
       "velmora run: 3 frames"},
      {"--frames 3 --capture 9=" + (ScratchFolder("options") / "late.png").string(), 1,
       "frame 9 was never reached"},
  };
  for (const Case& c : cases) {
    Outcome run = RunVelmora("options", c.arguments);
    EXPECT_EQ(run.exit, c.exit) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
