// velmora new: writes a small game that runs at once, with the host's pieces set up the way
// docs/guide.md explains them, and packs its content.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>

#include <nlohmann/json.hpp>

#include "ArgParser.h"
#include "Commands.h"
#include "pack/FileWriter.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// NewCommand fills in @NAME@ and @DIR@. DIR is the path as typed, so the printed commands work
// from the folder where velmora new was run.
constexpr const char* kReadme = R"(# @NAME@

A starter game for Velmora, written by `velmora new`. It shows a panel with a text and a
button; each click on the button plays a sound and counts the clicks.

    velmora run @DIR@                              # plays it, paced, until you stop it (Ctrl-C)
    velmora run @DIR@ --input @DIR@/tests/click.txt   # clicks twice, then quits
    velmora test @DIR@                             # plays every timeline of tests/

| file | what it is for |
|---|---|
| `game.json` | the game's name (its data folder), its boot scene, and `extraInitBundles`: the bundles of its own modules to open at start |
| `scenes/Boot.json` | the boot scene: `FirstMain` shows the loading panel and loads `Scene1` |
| `scenes/Scene1.json` | the main scene: the asset and audio managers, the camera tagged `MainCamera` with the audio listener under it, and `Main`, which starts the scripts |
| `resources/GUI/Loading.json` | the loading panel's UI package (a slider `loadBar`) |
| `resources/GUI/Start.json` | the UI package `Start`: the panel `StartPanel` with the text `message` and the button `play` |
| `resources/Font/SourceHanSansCN-Heavy.font` | the UI's font: a text file of installed font family names, one a line |
| `scripts/main.lua` | the entry module: sets the asset manager's mode, shows the panel |
| `scripts/ui/startpanel.lua` | the module `ui/startpanel`: the panel and its button |
| `res/Audio/click.asset`, `res/Audio/click.wav` | the sound bank `click` and its clip |
| `tests/click.txt` | a timeline: two clicks on the button, then quit |
| `packaged/` | the packed content, written by `velmora pack` (and by `velmora run` when `scripts/` or `res/` changed) |

Without a camera in the scene the screen stays black: the camera draws the scene and clears
the screen to its `backgroundColor`.
)";

constexpr const char* kBoot = R"({ "objects": [
  { "name": "Boot", "components": [ { "type": "FirstMain" } ] }
] }
)";

// The boot scene's loader asks for this scene by the name Scene1, so the file name in NewCommand's
// table has to stay the same.
constexpr const char* kScene1 = R"({ "objects": [
  { "name": "AssetManager", "components": [ { "type": "AssetManager" } ] },
  { "name": "AudioManager", "components": [ { "type": "AudioManager" } ] },
  { "name": "MainCamera", "tag": "MainCamera",
    "transform": { "position": [0, 2, -6] },
    "components": [ { "type": "Camera", "fields": { "backgroundColor": [0.2, 0.3, 0.45] } } ],
    "children": [ { "name": "AudioListener", "components": [ { "type": "AudioListener" } ] } ] },
  { "name": "Main", "components": [ { "type": "Main" } ] }
] }
)";

constexpr const char* kLoading = R"({ "name": "Loading",
  "components": {
    "LoadingPanel": { "width": 1280, "height": 720, "children": [
      { "name": "loadBar", "type": "slider", "min": 0, "max": 100, "x": 240, "y": 600, "width": 800, "height": 24,
        "fill": "#1b2a3a", "barColor": "#f0b030" }
    ] }
  } }
)";

// @HELLO@ stands without quotes because its replacement is a complete JSON string, quotes and
// escapes included. The names StartPanel, message and play are looked up by kStartPanel, and
// kTimeline clicks StartPanel/play, so a rename has to reach all three texts.
constexpr const char* kStart = R"({ "name": "Start",
  "components": {
    "StartPanel": { "x": 390, "y": 210, "width": 500, "height": 300, "fill": "#1b2a3ae8", "touchable": true,
      "children": [
        { "name": "message", "type": "text", "x": 30, "y": 50, "width": 440, "height": 60, "fontSize": 32,
          "align": "center", "color": "#f4e8c8", "text": @HELLO@ },
        { "name": "play", "type": "button", "x": 150, "y": 180, "width": 200, "height": 70, "fill": "#f0b030",
          "text": "Play", "fontSize": 30, "align": "center", "verticalAlign": "middle", "color": "#1b2a3a" }
      ] } } }
)";

constexpr const char* kFont =
    R"(# The UI's font: installed font families, the preferred first (fc-list : family lists them).
DejaVu Sans
)";

// The required module ui/startpanel is scripts/ui/startpanel.lua in the file table. Main,
// GetContainer and MainQuit are globals because the host calls them by name.
constexpr const char* kMain =
    R"(-- The entry module. The host runs it, then Main() and GetContainer(); it calls the Main*
-- hooks later (MainUpdate every frame, MainQuit on quit, ...), and skips those left out.
local StartPanel = require 'ui/startpanel'

function Main()
  -- Every load and every sound goes through the asset manager, which does nothing before its
  -- mode is set: load from the bundles in packaged/, sweep its cache every 10 s and drop what
  -- has been unused for 60 s.
  CS.AssetManager.Instance:initMode(CS.AssetLoadMode.AssetBundler, 10, 60)
  StartPanel.Show()
  print("started")
end

-- The scripts' root scene object; the host keeps it for them.
function GetContainer()
  return CS.Engine.SceneObject.Create("Container")
end

function MainQuit()
  print("quit after " .. StartPanel.clicks .. " clicks")
end
)";

// The click count lives in the module's table rather than in a local, because MainQuit in kMain
// reads StartPanel.clicks.
constexpr const char* kStartPanel =
    R"(-- The start panel: the component StartPanel of the UI package GUI/Start in a window. Its
-- button plays the sound bank "click" (res/Audio/click.asset) and counts the clicks.
local StartPanel = { clicks = 0 }

function StartPanel.Show()
  CS.UI.Packages.Add("GUI/Start")
  local window = CS.UI.Window()
  window.contentPane = CS.UI.Packages.CreateObject("Start", "StartPanel")
  window:Show()
  local pane = window.contentPane
  CS.UI.Button.Of(pane:GetChild("play")):AddClick(function()
    StartPanel.clicks = StartPanel.clicks + 1
    pane:GetChild("message").text = "Clicks: " .. StartPanel.clicks
    CS.AudioManager.Instance:PlaySound("click", 1)
    print("click " .. StartPanel.clicks)
  end)
  StartPanel.window = window
end

return StartPanel
)";

// The clip is named relative to the bank, so click.wav has to lie beside click.asset in res/Audio.
constexpr const char* kBank = R"({ "audioClips": ["click.wav"] }
)";

// Frame 150 leaves about 50 frames of margin after loading. At the default 60 frames a second the
// events are half a second apart.
constexpr const char* kTimeline = R"(# Two clicks on the start panel's button, then quit:
#   velmora run GAME_DIR --input GAME_DIR/tests/click.txt
# The loading scene takes about 100 frames; the panel shows from then on.
# frame  event
150      click StartPanel/play
180      click StartPanel/play
210      quit
)";

// Replaces each occurrence of from, going on behind the inserted text, so a replacement that
// contains from itself is not expanded again. The marker must not be empty: find would match at
// every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A short click: 0.1 s of a 1 kHz tone that fades out, 16-bit mono PCM at 22050 Hz.
std::string ClickWave() {
  // A tenth of 22050 is 2205 samples, which makes 4410 bytes of sound data at two bytes each.
  constexpr uint32_t kRate = 22050, kSamples = kRate / 10;
  std::string wave;
  // Appends the low bytes of value, lowest first, as WAV wants, whatever the byte order of the
  // machine. For example put(22050, 4) turns 0x5622 into the bytes 22 56 00 00.
  auto put = [&wave](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  wave += "RIFF";
  // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8
  // for the data chunk's header make 36, plus 4410 bytes of samples, so 4446.
  put(36 + kSamples * 2, 4);
  wave += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(kRate, 4);
  // Bytes per second: 22050 samples of 2 bytes are 44100. This and the 2-byte frame size below
  // have to change along with the sample width or channel count.
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  wave += "data";
  put(kSamples * 2, 4);
  for (uint32_t i = 0; i < kSamples; ++i) {
    // Falls in a straight line from 1 at the first sample to 1/2205 at the last, so the sound ends
    // near silence instead of with a crack.
    const double fade = 1.0 - static_cast<double>(i) / kSamples;
    const double value = 0.5 * fade * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
    // The factor 0.5 keeps values within about 16384 either way, well inside int16_t. The cast
    // through uint16_t gives the two's complement bits that put splits up: -1 becomes ff ff.
    put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767))), 2);
  }
  return wave;
}

}  // namespace

int NewCommand(const Args& args) {
  std::string dir;
  ArgParser parser("new",
                   "Writes a small game into the new folder DIR and packs it: a panel with a text and a\n"
                   "button that plays a sound, a timeline and a tests/ folder. velmora run DIR plays it.");
  parser.Positional("DIR", &dir, "the game folder to make; it must not exist yet, or be empty");
  parser.Epilog("The folder's README.md lists what each file is for; docs/guide.md walks through them.");
  if (auto exit = parser.Parse(args)) return *exit;

  // Made absolute and normalized so that a DIR such as "." still yields a real folder name below.
  const fs::path game = fs::absolute(dir).lexically_normal();
  std::error_code error;
  // The folder test comes first because is_empty is also true for a regular file of zero bytes,
  // which must not pass as an empty folder.
  if (fs::exists(game, error) && !(fs::is_directory(game, error) && fs::is_empty(game, error)))
    throw std::runtime_error(
        dir + " already exists and is not an empty folder; velmora new writes only into a new one");
  // A path that ends in a slash has no filename, so its parent is asked: "." in /home/games/demo
  // normalizes to /home/games/demo/ and gives demo. The root folder leaves the name empty, hence
  // the fallback.
  std::string name = (game.has_filename() ? game : game.parent_path()).filename().string();
  if (name.empty()) name = "game";

  nlohmann::ordered_json description = {
      {"name", name}, {"bootScene", "Boot"}, {"extraInitBundles", {"l_ui_startpanel"}}};
  // The texts are all built before the first write, so a name that JSON cannot encode throws while
  // the folder is still untouched.
  const std::pair<const char*, std::string> files[] = {
      {"game.json", description.dump() + "\n"},
      {"README.md", Replaced(Replaced(kReadme, "@NAME@", name), "@DIR@", dir)},
      {"scenes/Boot.json", kBoot},
      {"scenes/Scene1.json", kScene1},
      {"resources/GUI/Loading.json", kLoading},
      {"resources/GUI/Start.json", Replaced(kStart, "@HELLO@", nlohmann::json("Hello from " + name).dump())},
      {"resources/Font/SourceHanSansCN-Heavy.font", kFont},
      {"scripts/main.lua", kMain},
      {"scripts/ui/startpanel.lua", kStartPanel},
      {"res/Audio/click.asset", kBank},
      {"res/Audio/click.wav", ClickWave()},
      {"tests/click.txt", kTimeline},
  };
  for (const auto& [path, text] : files) {
    fs::create_directories((game / path).parent_path());
    pack::WriteFileIfChanged(game / path, text);
  }
  const std::string packaged = (game / "packaged").string();
  // Runs the pack commands in this process, scripts first; if that fails, res is not packed. Each
  // leaves a pack record in packaged/, so the first velmora run finds matching digests and has
  // nothing to pack again.
  if (PackScriptsCommand({(game / "scripts").string(), packaged}) != 0 ||
      PackResCommand({(game / "res").string(), packaged}) != 0)
    return kExitFailed;
  std::cerr << "velmora new: wrote the game " << name << " to " << dir << "; play it with: velmora run "
            << dir << "\n";
  return 0;
}

}  // namespace cli
