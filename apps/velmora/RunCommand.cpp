// velmora run: plays a game folder headless.

#include "ArgParser.h"
#include "Commands.h"
#include "GameRunner.h"

#include <stdexcept>
#include <vector>

namespace cli {

int RunCommand(const Args& args) {
  RunOptions options;
  std::string frames, fps, data, screen;
  std::vector<std::string> captures;
  ArgParser parser("run", "Plays a game headless: boots its boot scene and steps frames until the scripts quit.");
  parser.Positional("GAME_DIR", &options.gameDir, "the game folder (default: the bundled example game)", false);
  parser.Option("--data", &data, "persistent data folder (default: $XDG_DATA_HOME/velmora/<game>)");
  parser.Option("--frames", &frames, "stop after N frames (default: until the scripts quit)");
  parser.Option("--fps", &fps, "frame rate: the fixed frame delta is 1/N seconds (default 60)");
  parser.Flag("--realtime", &options.realtime, "pace frames to the wall clock instead of running flat out");
  parser.Option("--input", &options.inputFile, "replay an input timeline file (see the README)");
  parser.Repeated("--set", &options.settings, "NAME=VALUE: override a build setting, e.g. isABEncrypt=false");
  parser.Option("--log", &options.logLevels, "turn on log switches: any of i,d,w,e (info, debug, warning, error)");
  parser.Option("--screen", &screen, "WxH: the screen's size in pixels (default 1280x720)");
  parser.Repeated("--capture", &captures,
                  "FRAME=FILE.png: write the screen as rendered at the end of that frame");
  if (auto exit = parser.Parse(args)) return *exit;
  if (!screen.empty()) options.screen = ParseScreenSize(screen);
  for (const auto& capture : captures) options.captures.push_back(ParseCapture(capture));
  if (options.gameDir.empty()) options.gameDir = VELMORA_EXAMPLE_GAME;
  options.dataDir = data.empty() ? DefaultDataDir(options.gameDir) : data;
  if (!frames.empty()) options.frames = ParseCount(frames, "--frames");
  if (!fps.empty()) {
    options.fps = static_cast<double>(ParseCount(fps, "--fps"));
    if (options.fps <= 0) throw std::invalid_argument("--fps must be at least 1");
  }
  return RunGame(options);
}

}  // namespace cli
