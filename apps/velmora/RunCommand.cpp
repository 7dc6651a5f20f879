// velmora run: plays a game folder, headless or in a window.

#include <iostream>

#include "ArgParser.h"
#include "Commands.h"
#include "GameRunner.h"
#include "SettingsOverride.h"

namespace cli {
namespace {

// Printed as the epilog of the command's help. The rules on pace, data folder and live reload
// describe what RunCommand works out below, so a change there has to be made here too.
constexpr const char* kRunEpilog =
    "Pace: without --frames a run follows the wall clock (one frame every 1/FPS s), so a game\n"
    "that never quits idles instead of spinning a core; --frames N or --fast step as fast as\n"
    "the CPU allows (each frame still advances game time by 1/FPS s), --realtime paces even with\n"
    "--frames.\n"
    "An unpaced run is deterministic: the background work a frame starts (bundle opens, asset\n"
    "loads, downloads, requests, the login) is finished before the next frame, so the same\n"
    "folders, settings and timeline give the same log, captures and --audio-out samples.\n"
    "\n"
    "Outcome: exit 1 when a capture frame was never reached, the scripts reported errors, or a\n"
    "timeline wait ran out or expectation was not met. --strict also fails on any [error] line,\n"
    "on a timeline event that could not be applied and on an unknown key in a scene file (each a\n"
    "warning otherwise).\n"
    "\n"
    "Data folder: --data DIR, else $XDG_DATA_HOME/velmora/NAME, else\n"
    "~/.local/share/velmora/NAME, where NAME is game.json's \"name\", else the game folder's\n"
    "name and a hash of its absolute path.\n"
    "\n"
    "Packing: when GAME_DIR/scripts or GAME_DIR/res changed since they were packed into\n"
    "GAME_DIR/packaged (or were never packed), the run packs them first, with the options of\n"
    "their last pack. Content packed from sources elsewhere, or signed, that changed since is\n"
    "played as it is, with a warning that names the command that packs it again.\n"
    "\n"
    "Settings (--set NAME=VALUE, repeatable; velmora run --list-settings lists every name with\n"
    "its type and default): any field of CommonConfigs (versionnum, gameid, mainVersionCode,\n"
    "gameVersionCode, gameResVersionCode, IsDebug, platformName, channelName, loadAssetMode,\n"
    "isABEncrypt, isUseLocal and the seven folder paths such as gameResPath), and the runner's:\n"
    "  contentUrl=http://HOST:PORT   the content server (default: GAME_DIR/server served on\n"
    "                                127.0.0.1 when that folder exists); https:// works too\n"
    "  caFile=PATH                   CA certificates trusted besides the system's, for HTTPS\n"
    "                                servers of a private CA (content and statistics)\n"
    "  loginServer=HOST:PORT         the login server (default: a development login server and\n"
    "                                game server on 127.0.0.1)\n"
    "  internetReachability=NotReachable|ViaCarrier|ViaLocalArea\n"
    "Example: velmora run --set isABEncrypt=false --set platformName=Android\n"
    "(isABEncrypt=false needs bundles packed with --no-offset).\n"
    "\n"
    "Input timeline (--input FILE): one event a line, FRAME EVENT [ARGS]; events of a frame\n"
    "apply in file order at its start; a word starting with # comments out the rest of the line.\n"
    "  130 press 640 360      pointer down at x y (screen pixels, origin bottom left)\n"
    "  131 move 700 360\n"
    "  132 release 700 360\n"
    "  133 scroll -1.5\n"
    "  140 click LoadingPanel/startButton   a button of a shown window, by path\n"
    "  150 pause              the app goes to the background (save hook, then pause hook)\n"
    "  160 resume\n"
    "  170 quit               the app quits (save hook, then quit hook)\n"
    "  wait \"text\" 300        the lines after it wait until a printed or logged line holds the\n"
    "                         text and count their frames from the frame it appeared in; the\n"
    "                         run fails if it has not appeared within 300 frames\n"
    "  expect \"text\"          the run fails if no line has held the text by its end\n"
    "\n"
    "Window (--window): an OpenGL window of the --screen size shows each frame; resizing it\n"
    "resizes the screen the game sees, and sound plays on the default sound device (unless\n"
    "--audio-out). Input comes from the window (an --input timeline still applies first):\n"
    "  left mouse button      the primary pointer (down, held, up; position origin bottom left)\n"
    "  touches                fingers with ids from 1 (the mouse is finger 0)\n"
    "  mouse wheel            the \"Mouse ScrollWheel\" axis\n"
    "  keys and typed text    key states by name and the frame's text, for text fields\n"
    "  Escape, closing it     the app quits (save hook, then quit hook) and velmora exits 0\n"
    "  the display ending     as closing the window (the X server went away)\n"
    "  F12                    saves the screen as DATA/capture-FRAME.png\n"
    "  P                      the app goes to the background (save, then pause hook); again: resume\n"
    "  F3                     shows a graph of the frames' times and the last frame's spans that\n"
    "                         took the most time of their own; again: hides it\n"
    "\n"
    "Trace (--trace FILE.json): every frame and, inside it, the script hooks, the routine pass,\n"
    "tweens, UI, animation, particles, audio, raycasts and the render passes, and on tracks of\n"
    "their own the worker threads' bundle opens, asset loads, file worker jobs, downloads and\n"
    "network reads, as Trace Event JSON: open it in Perfetto's UI (ui.perfetto.dev, Open trace\n"
    "file) or a Chromium browser's chrome://tracing (Load); velmora trace summary FILE.json\n"
    "prints the totals per span and the slowest frames. Scripts add spans of their own with\n"
    "CS.Engine.Profiler.Begin(name) and End().\n"
    "\n"
    "Live reload (--watch, paced runs only): the game folder's scripts/, res/, resources/ and\n"
    "scenes/ are watched. A saved .lua file is compiled, repacked into packaged/ and its module,\n"
    "when loaded, runs again into its table in package.loaded; res/ is repacked; a UI package\n"
    "under resources/GUI/ is read again and the windows made from it are rebuilt in place;\n"
    "a changed animation clip goes into the animators that play it.\n"
    "Then the scripts' MainReload(names) runs with what changed. Scenes are not reloaded. A file\n"
    "that does not compile or pack is reported with its name and line; the game keeps what it had.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM quits the game in order (save hook, quit hook, summary line)\n"
    "and exits 130 or 143; a second signal ends the process at once. Exit codes: 0 the game\n"
    "ran, 1 it failed to start or a file is missing or malformed, 2 a wrong command line.";

}  // namespace

// Turns the command line into one RunOptions and hands it to RunGame. Plain texts and flags are
// parsed straight into the struct; values that need a conversion or a default go through local
// strings first. Mistakes in combining options are thrown as UsageError before the game is
// touched.
int RunCommand(const Args& args) {
  RunOptions options;
  // An empty string after parsing means that the option was not given, which keeps the defaults in
  // RunOptions or selects the derived ones below.
  std::string frames, fps, data, screen;
  std::vector<std::string> captures;
  // These two have no field in RunOptions: fast only takes part in working out realtime, and
  // listSettings ends the command early.
  bool fast = false, listSettings = false;
  ArgParser parser("run",
                   "Plays a game headless, or in a window: boots its boot scene and steps frames until the\n"
                   "scripts quit.");
  // The final false makes the folder optional; an empty gameDir is filled in after parsing.
  parser.Positional("GAME_DIR", &options.gameDir, "the game folder (default: the bundled example game)",
                    false);
  parser.Option("--data DIR", &data, "persistent data folder (default: see Data folder below)");
  parser.Option("--frames N", &frames, "stop after N frames, run unpaced (default: until the scripts quit)");
  parser.Option("--fps N", &fps, "frame rate: each frame advances game time by 1/N s (default 60)");
  parser.Flag("--fast", &fast, "run unpaced, as fast as the CPU allows, also without --frames");
  // Holds only the explicit wish at first. The final value is worked out below, once frames and
  // fast are known.
  parser.Flag("--realtime", &options.realtime, "pace frames to the wall clock, also with --frames");
  parser.Option("--input FILE", &options.inputFile, "replay an input timeline (format below)");
  // The NAME=VALUE texts are passed on as they are; nothing in this function checks their names or
  // values.
  parser.Repeated("--set NAME=VALUE", &options.settings, "override a setting (names below)");
  parser.Option("--log LEVELS", &options.logLevels,
                "turn on log switches: any of i,d,w,e (info, debug, warning, error), comma-separated");
  parser.Option("--audio-out FILE", &options.audioOut,
                "write the mixed sound to this WAV file instead of a sound device");
  parser.Flag("--window", &options.window, "play in a desktop window (see Window below)");
  parser.Flag("--watch", &options.watch,
              "apply changes to the game's sources while it runs (see Live reload below)");
  parser.Option("--screen WxH", &screen, "the screen's size in pixels (default 1280x720)");
  // Collected as text because each one still has to be split into a frame and a file by
  // ParseCapture.
  parser.Repeated("--capture FRAME=FILE.png", &captures,
                  "write the screen as rendered at the end of that frame");
  parser.Flag("--strict", &options.strict,
              "fail the run on any [error] line, a timeline event not applied, an unknown scene key");
  parser.Option("--trace FILE.json", &options.traceFile,
                "write the run's spans as trace events (see Trace below; velmora trace summary)");
  parser.Flag("--list-settings", &listSettings, "print every --set name with its type and default, and exit");
  parser.Epilog(kRunEpilog);
  if (auto exit = parser.Parse(args)) return *exit;
  // Answered before the other options are examined, so the list is printed even beside a malformed
  // --screen or --fps. It goes to stdout, where it can be piped.
  if (listSettings) {
    ListSettings(std::cout);
    return 0;
  }
  // Without this check --realtime would silently win, since the expression for realtime below
  // ignores fast once the flag is set.
  if (fast && options.realtime) throw UsageError("--fast and --realtime exclude each other");
  // A malformed size throws std::invalid_argument; without the option the struct's 1280 by 720
  // stays.
  if (!screen.empty()) options.screen = ParseScreenSize(screen);
  // The first malformed capture throws here, before any frame is played, rather than when its
  // frame comes up.
  for (const auto& capture : captures) options.captures.push_back(ParseCapture(capture));
  // Has to come before the data folder is chosen, because DefaultDataDir derives that folder from
  // gameDir.
  if (options.gameDir.empty()) options.gameDir = VELMORA_EXAMPLE_GAME;
  // A given folder is used as typed; the default depends on the game, so two games keep their
  // saved data apart.
  options.dataDir = data.empty() ? DefaultDataDir(options.gameDir) : data;
  // Left out, frames keeps the -1 of RunOptions, and a negative value is what the pacing rule
  // below reads as no limit.
  if (!frames.empty()) options.frames = ParseCount(frames, "--frames");
  if (!fps.empty()) {
    // ParseCount gives a whole number, so the rate is one too, though the field is a double.
    options.fps = static_cast<double>(ParseCount(fps, "--fps"));
    // Zero is refused because each frame advances the game by 1/fps seconds.
    if (options.fps <= 0) throw UsageError("--fps must be at least 1");
  }
  // An explicit --realtime always paces; otherwise a run is paced when it has neither a frame
  // limit nor --fast. So no options give true, --frames 300 gives false, --fast gives false, and
  // --frames 300 --realtime gives true.
  options.realtime = options.realtime || (options.frames < 0 && !fast);
  // Tests the value just worked out, not the flag alone: --watch by itself passes because an
  // unlimited run is paced, while --watch --frames 300 is refused until --realtime is added.
  if (options.watch && !options.realtime)
    throw UsageError("--watch needs a paced run: leave out --fast, or add --realtime to --frames");
  // The result of the run is the exit code of the command.
  return RunGame(options);
}

}  // namespace cli
