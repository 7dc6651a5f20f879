#include "GameRunner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ArgParser.h"
#include "PackedContent.h"
#include "Registration.h"
#include "RunOutcome.h"
#include "SettingsOverride.h"
#include "StopSignal.h"
#include "common/Log.h"
#include "content/ContentJournal.h"
#include "content/ContentKeys.h"
#include "content/DevContentServer.h"
#include "content/HttpClient.h"
#include "engine/Application.h"
#include "engine/GameFile.h"
#include "engine/GameOutput.h"
#include "engine/InputTimeline.h"
#include "engine/Layers.h"
#include "engine/Log.h"
#include "engine/PendingWork.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Window.h"
#include "formats/ModuleNaming.h"
#include "net/DevGameServer.h"
#include "net/DevLoginServer.h"
#include "pack/FileWriter.h"
#include "platform/DevStatsServer.h"
#include "reload/LiveReload.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "sdk/MainThreadQueue.h"
#include "ui/FrameStatsPanel.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/draw/UiRenderer.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

constexpr std::chrono::milliseconds kQuitWorkBudget(5000);

// game.json (optional): { "name": "railway", "bootScene": "Boot", "layers": ["Default", ...],
//                         "contentKeys": ["keys/content.pub", ...], "extraInitBundles": ["l_ui_helper"] }
nlohmann::json ReadGameDescription(const fs::path& gameDir) {
  const fs::path path = gameDir / "game.json";
  std::error_code error;
  if (!fs::exists(path, error)) return nlohmann::json::object();
  const nlohmann::json description = engine::GameFile::Parse(pack::ReadWholeFile(path), path.string());
  if (!description.is_object()) throw std::runtime_error(path.string() + ": must be a JSON object");
  auto expect = [&](const char* key, bool ok, const char* what) {
    if (description.contains(key) && !ok)
      throw std::runtime_error(path.string() + ": \"" + key + "\" must be " + what);
  };
  expect("name", description.value("name", nlohmann::json()).is_string(), "a string");
  expect("bootScene", description.value("bootScene", nlohmann::json()).is_string(), "a string");
  const auto layers = description.value("layers", nlohmann::json());
  auto allStrings = [](const nlohmann::json& list) {
    return list.is_array() &&
           std::all_of(list.begin(), list.end(), [](const auto& l) { return l.is_string(); });
  };
  expect("layers", allStrings(layers), "an array of strings");
  expect("contentKeys", allStrings(description.value("contentKeys", nlohmann::json())),
         "an array of strings");
  const auto extra = description.value("extraInitBundles", nlohmann::json());
  expect("extraInitBundles", allStrings(extra), "an array of bundle keys such as \"l_ui_helper\"");
  for (const auto& entry : extra) {
    // A module name is the likely slip: the key it maps to is the fix.
    if (const std::string name = entry.get<std::string>(); !name.starts_with("l_"))
      throw std::runtime_error(path.string() +
                               ": \"extraInitBundles\" lists bundle keys, not module names: the module " +
                               name + " is in the bundle \"" + ModuleNaming::BundleKey(name) + "\"");
  }
  return description;
}

std::string SafeFolderName(const std::string& text) {
  std::string name;
  // Works byte by byte, so "My Game!" becomes "My_Game_" and a slash can't add a folder level.
  for (char c : text)
    name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ? c : '_';
  if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;  // never "", "." or ".."
  return name;
}

// FNV-1a: a stable hash, the same in every build, so a game keeps its folder.
std::string PathHash(const std::string& path) {
  // The constants and the order, xor first and multiply second, must stay as they are: a different
  // hash would give every unnamed game a new, empty data folder. Reading the bytes as unsigned
  // char keeps the result independent of whether char is signed.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  // Sixteen hex digits, padded with zeros, and the terminator.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// Turns the switches on and says which: warning and error lines of the host's managers only
// appear when something goes wrong, so a run would otherwise show no sign of them.
void ApplyLogLevels(const std::string& levels) {
  struct Switch {
    std::string_view letter;
    bool* flag;
    std::string_view name;
  };
  const Switch switches[] = {{"i", &GM::Log::isLogInfo, "info"},
                             {"d", &GM::Log::isLogDebug, "debug"},
                             {"w", &GM::Log::isLogWarning, "warning"},
                             {"e", &GM::Log::isLogError, "error"}};
  // The bound is <= so that the empty piece after a trailing comma is visited as well. Empty
  // pieces are skipped: "i,,w" turns on info and warning, and an empty string changes nothing.
  for (size_t start = 0; start <= levels.size();) {
    size_t comma = levels.find(',', start);
    std::string level = levels.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    auto it = std::find_if(std::begin(switches), std::end(switches),
                           [&](const Switch& s) { return s.letter == level; });
    if (it != std::end(switches))
      *it->flag = true;
    else if (!level.empty())
      throw UsageError("--log takes i, d, w and e separated by commas, not '" + level + "'");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Lists every switch that is on now, including those that were on before this call.
  std::string on;
  for (const auto& s : switches)
    if (*s.flag) on += std::string(on.empty() ? "" : ", ") + std::string(s.name);
  if (!on.empty()) std::cerr << "velmora run: log switches on: " << on << "\n";
}

// Servers a game reaches when the command line names none: a content server over the game's
// server/ folder, and a login server whose gate is a game server, all on 127.0.0.1.
// The development servers answer on their own threads. In an unpaced run their lines wait for
// the start of the next frame and are written there in the order they came, so that they do not
// fall among the lines of the frame being played at a place that depends on the machine.
class PeerLines {
 public:
  void Write(std::string line, bool always) {
    if (!engine::PendingWork::Unpaced()) return Print(line, always);
    std::lock_guard lock(mutex_);
    held_.emplace_back(std::move(line), always);
  }
  void Flush() {
    std::vector<std::pair<std::string, bool>> lines;
    {
      std::lock_guard lock(mutex_);
      lines.swap(held_);
    }
    for (const auto& [line, always] : lines) Print(line, always);
  }

 private:
  // The stats server's lines show whatever the log switches; the others are info lines.
  static void Print(const std::string& line, bool always) {
    if (always)
      engine::Log::Info(line);
    else
      GM::Log::i(line);
  }

  std::mutex mutex_;
  std::vector<std::pair<std::string, bool>> held_;
};

struct DevServers {
  // First, so that it outlives the servers that write to it.
  std::shared_ptr<PeerLines> lines = std::make_shared<PeerLines>();
  std::unique_ptr<Velmora::DevContentServer> content;
  std::unique_ptr<Net::DevGameServer> game;
  std::unique_ptr<Net::DevLoginServer> login;
  std::unique_ptr<DevStatsServer> stats;

  explicit DevServers(const fs::path& gameDir) {
    auto log = [lines = lines](const std::string& line) { lines->Write(line, false); };
    if (engine::Application::Setting("contentUrl").empty() && fs::is_directory(gameDir / "server")) {
      content = std::make_unique<Velmora::DevContentServer>((gameDir / "server").string());
      engine::Application::SetSetting("contentUrl", content->Address());
      GM::Log::i("content server at " + content->Address());
    }
    if (engine::Application::Setting("loginServer").empty()) {
      game = std::make_unique<Net::DevGameServer>(Net::DevGameServer::Settings{}, log);
      login = std::make_unique<Net::DevLoginServer>(
          Net::DevLoginServer::Settings{"127.0.0.1", 0, "127.0.0.1", game->Port()}, log);
      engine::Application::SetSetting("loginServer", login->Address());
      GM::Log::i("login server at " + login->Address() + ", game server at " + game->Address());
    }
    if (engine::Application::Setting("statsServer").empty()) {
      // Its requests show in the run's log, and stay in the data folder's stats.db.
      stats = std::make_unique<DevStatsServer>(
          DevStatsServer::Settings{0, engine::Application::PersistentDataPath() + "/stats.db"},
          [lines = lines](const std::string& line) { lines->Write("stats server: " + line, true); });
      engine::Application::SetSetting("statsServer", stats->Address());
    }
  }
};

// The public keys the game ships for its content sets, paths relative to the game folder. A
// key that cannot be read stops the start: running unsigned instead would defeat it.
void TrustContentKeys(const fs::path& gameDir, const nlohmann::json& game) {
  std::vector<Velmora::SigningKey> keys;
  for (const auto& name : game.value("contentKeys", nlohmann::json::array())) {
    try {
      keys.push_back(Velmora::SigningKey::ReadPublic((gameDir / name.get<std::string>()).string()));
    } catch (const std::exception& e) {
      throw std::runtime_error((gameDir / "game.json").string() + ": contentKeys: " + e.what());
    }
  }
  Velmora::ContentKeys::Set(std::move(keys));
}

// The extra CA file of the HTTPS requests (setting caFile), checked at start so that a wrong
// path is said at once rather than as a failed update.
void UseExtraCaFile() {
  const std::string caFile = engine::Application::Setting("caFile");
  if (!caFile.empty()) {
    std::ifstream in(caFile);
    if (!in) throw std::runtime_error("--set caFile: cannot read " + caFile);
  }
  const std::string absolute = caFile.empty() ? caFile : fs::absolute(caFile).string();
  engine::Application::SetSetting("caFile", absolute);
  Velmora::HttpClient::Get().SetExtraCaFile(absolute);
}

}  // namespace

std::string DefaultDataDir(const std::string& gameDir) {
  // Resolving links and ".." first makes different spellings of the same folder give the same
  // hash.
  const fs::path game = fs::weakly_canonical(fs::absolute(gameDir));
  const nlohmann::json description = ReadGameDescription(game);
  // A game with a "name" keeps its data when its folder moves, and games that declare the same
  // name share one folder. Without a name, the hash of the path tells apart folders that are
  // called the same.
  const std::string name = description.contains("name")
                               ? SafeFolderName(description["name"].get<std::string>())
                               : SafeFolderName(game.filename().string()) + "-" + PathHash(game.string());
  // An empty variable counts as unset. With neither XDG_DATA_HOME nor HOME, the folder is relative
  // to the working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/velmora/" + name;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/velmora/" + name;
}

RunOptions::Size ParseScreenSize(const std::string& text) {
  size_t x = text.find('x');
  RunOptions::Size size;
  try {
    // stoi stops quietly at the first character that is not a digit, so the number of characters
    // it used is compared with the length of each part. For "1280x720", x is 4 and used is 4, then
    // used is 3 and 8 - 4 - 1 is 3; "1280x720p" leaves one over and fails.
    size_t used = 0;
    if (x == std::string::npos) throw std::invalid_argument("no x");
    size.width = std::stoi(text.substr(0, x), &used);
    if (used != x) throw std::invalid_argument("width");
    size.height = std::stoi(text.substr(x + 1), &used);
    if (used != text.size() - x - 1) throw std::invalid_argument("height");
  } catch (const std::exception&) {
    throw UsageError("--screen takes WxH, such as 1280x720, not '" + text + "'");
  }
  // Stands outside the try block, since its catch would replace this message with the one about
  // the form.
  if (size.width < 1 || size.height < 1 || size.width > 16384 || size.height > 16384)
    throw UsageError("--screen sizes run from 1 to 16384 pixels, not '" + text + "'");
  return size;
}

RunOptions::Capture ParseCapture(const std::string& text) {
  size_t equals = text.find('=');
  RunOptions::Capture capture;
  try {
    size_t used = 0;
    // Splits at the first '=', so the file name may contain others. "60=shot.png" gives frame 60;
    // "=shot.png" fails in stoll, which throws on empty text.
    if (equals == std::string::npos || equals + 1 == text.size()) throw std::invalid_argument("no file");
    capture.frame = std::stoll(text.substr(0, equals), &used);
    if (used != equals || capture.frame < 1) throw std::invalid_argument("frame");
  } catch (const std::exception&) {
    throw UsageError("--capture takes FRAME=FILE.png with FRAME from 1, not '" + text + "'");
  }
  capture.file = text.substr(equals + 1);
  return capture;
}

namespace {

struct Game {
  fs::path dir;  // absolute
  nlohmann::json description;
  engine::InputTimeline timeline;
};

// Checks the game folder and the input file, and points the engine's folders, settings,
// screen and layers at the game.
Game SetUpGame(const RunOptions& options) {
  fs::path gameDir = options.gameDir;
  if (!fs::is_directory(gameDir)) throw std::runtime_error("game folder '" + options.gameDir + "' not found");
  if (!fs::is_directory(gameDir / "scenes"))
    throw std::runtime_error("'" + options.gameDir + "' is not a game folder: it has no scenes/ folder");
  gameDir = fs::absolute(gameDir);
  RefreshPackedContent(gameDir);
  ApplyLogLevels(options.logLevels);
  nlohmann::json game = ReadGameDescription(gameDir);
  engine::InputTimeline timeline;
  if (!options.inputFile.empty()) timeline = engine::InputTimeline::Load(options.inputFile);
  // The folder paths of the build settings are computed from the engine's folders when first
  // read, so the folders are set before any setting is.
  engine::Application::SetFolders(
      {(gameDir / "packaged").string(), fs::absolute(options.dataDir).string(), (gameDir / "data").string()});
  ApplySettings(options.settings);
  TrustContentKeys(gameDir, game);
  UseExtraCaFile();
  std::error_code error;
  fs::create_directories(options.dataDir, error);
  if (error || !fs::is_directory(options.dataDir))
    throw std::runtime_error("cannot make the data folder " + options.dataDir + ": " +
                             (error ? error.message() : "a file of that name is in the way"));
  engine::Scenes::SetFolder((gameDir / "scenes").string());
  engine::Resources::SetFolder((gameDir / "resources").string());
  engine::MeshLibrary::SetModelFolder((gameDir / "resources").string());
  engine::Screen::width = options.screen.width;
  engine::Screen::height = options.screen.height;
  if (auto layers = game.find("layers"); layers != game.end())
    engine::Layers::SetNames(layers->get<std::vector<std::string>>());
  LuaManager::extraInitBundles = game.value("extraInitBundles", std::vector<std::string>());
  return {gameDir, std::move(game), std::move(timeline)};
}

// What the frame hooks of one run share: the input sources, the window and the captures.
struct Run {
  const RunOptions& options;
  engine::Player& player;
  // Shared with the output watcher, which a thread still writing may call after the run.
  std::shared_ptr<engine::InputTimeline> timeline;
  std::shared_ptr<PeerLines> peerLines;
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<reload::LiveReload> reload = {};
  engine::InputTimeline::Handlers handlers = {};
  engine::Window::Handlers windowHandlers = {};
  bool captureRequested = false;
  int failedCaptures = 0;
};

// Feeds the timeline's and the window's input to the UI and the player, and renders, presents
// and captures the frames that are seen.
void WireFrameHooks(Run& run) {
  run.handlers.press = [](float x, float y) { ui::Root::PointerDown(x, y); };
  run.handlers.click = [](const std::string& path) -> std::string {
    auto* button = dynamic_cast<ui::Button*>(ui::Root::FindPath(path));
    if (!button) return "no button " + path + " in the shown windows";
    button->Click();
    return {};
  };
  run.handlers.pause = [&player = run.player](bool paused) { player.SetPaused(paused); };
  run.handlers.quit = [] { engine::Application::Quit(); };
  run.windowHandlers = {run.handlers.press, run.handlers.quit,
                        [&player = run.player] { player.SetPaused(!player.Paused()); },
                        [&run] { run.captureRequested = true; }, ui::FrameStatsPanel::Toggle};
  run.player.AddFrameStartHook([&run](int64_t) { run.peerLines->Flush(); });
  run.player.AddFrameStartHook([&run](int64_t frame) {
    run.timeline->Apply(frame, run.handlers);
    if (run.window) run.window->PumpEvents(run.windowHandlers);
    ui::FrameStatsPanel::Update();
    // A stop signal quits like the app's own quit: the save and quit hooks still run.
    if (CaughtStopSignal()) engine::Application::Quit();
  });
  // Source changes land between frames, before the scripts' update sees the frame.
  if (run.reload) run.player.AddFrameStartHook([&run](int64_t) { run.reload->Apply(); });
  // The UI takes this frame's input after the timeline has fed it, and draws over the cameras.
  run.player.AddFrameStartHook([](int64_t) { ui::Stage::Update(engine::Time::deltaTime); });
  ui::UiRenderer::Install();
  run.player.AddRenderHook([] { engine::Audio::Update(engine::Time::unscaledDeltaTime); });
  if (run.window)
    run.player.AddRenderHook([&run] {
      engine::RenderSystem::RenderFrame();
      if (run.captureRequested) {
        run.captureRequested = false;
        const std::string file = engine::Application::PersistentDataPath() + "/capture-" +
                                 std::to_string(engine::Time::frameCount) + ".png";
        if (engine::RenderSystem::CaptureScreen(file)) std::cerr << "velmora run: saved " << file << "\n";
      }
      run.window->Present();
    });
  // Headless, nobody sees the screen: the cameras render it only for the frames that are
  // captured (a camera pointed at a render target still renders whenever it is asked to).
  if (!run.options.captures.empty())
    run.player.AddRenderHook([&run] {
      bool rendered = false;
      for (const auto& capture : run.options.captures) {
        if (capture.frame != engine::Time::frameCount) continue;
        if (!rendered && !run.window) engine::RenderSystem::RenderFrame();
        rendered = true;
        if (!engine::RenderSystem::CaptureScreen(capture.file)) ++run.failedCaptures;
      }
    });
}

// Says how the run ended and returns the exit code: 1 for a failed start or a failed outcome
// (see RunOutcome), 128 + the signal for a stop signal.
int ReportRun(const Run& run, RunOutcome& outcome, int64_t frames) {
  if (engine::Application::Failed()) {
    std::cerr << "velmora run: the game failed to start: " << engine::Application::Failure() << "\n";
    return 1;
  }
  if (const int signal = CaughtStopSignal()) {
    std::cerr << "velmora run: " << frames << " frames, stopped by "
              << (signal == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
    return 128 + signal;
  }
  std::cerr << "velmora run: " << frames << " frames\n";
  for (const auto& capture : run.options.captures)
    if (capture.frame > frames)
      outcome.Fail("frame " + std::to_string(capture.frame) + " was never reached; " + capture.file +
                   " not written");
  if (run.failedCaptures > 0)
    outcome.Fail(std::to_string(run.failedCaptures) + " capture(s) could not be written");
  if (int64_t errors = ScriptErrors::Count(); errors > 0)
    outcome.Fail("the scripts reported " + std::to_string(errors) + (errors == 1 ? " error" : " errors"));
  for (auto& why : run.timeline->Unmet()) outcome.Fail("input timeline " + why);
  for (const auto& why : run.timeline->NotApplied()) outcome.Warn("input timeline " + why + " (not applied)");
  for (const auto& why : engine::GameFile::Warnings()) outcome.Warn(why);
  return outcome.Report(std::cerr);
}

}  // namespace

int RunGame(const RunOptions& options) {
  CatchStopSignals();
  Game game = SetUpGame(options);
  if (!options.traceFile.empty()) {
    // Found out now rather than after a long run: the trace is written when the run ends.
    if (!std::ofstream(options.traceFile, std::ios::binary | std::ios::trunc))
      throw std::runtime_error("cannot write the trace " + options.traceFile);
    engine::Trace::Start();
  }
  // The window's context replaces the headless one; everything else runs as it would headless.
  std::unique_ptr<engine::Window> window;
  if (options.window)
    window = std::make_unique<engine::Window>(
        "Velmora: " + game.description.value("name", game.dir.filename().string()), options.screen.width,
        options.screen.height);
  engine::Audio::Start(options.audioOut);
  auto servers = std::make_unique<DevServers>(game.dir);
  // An update cut short by a crash is finished before any persistent bundle is opened.
  Velmora::ContentJournal::Recover(engine::Application::PersistentDataPath());
  RegisterComponents();
  engine::Player player(engine::Player::Settings{options.fps, options.realtime, true});
  Run run{options, player, std::make_shared<engine::InputTimeline>(std::move(game.timeline)), servers->lines,
          std::move(window)};
  RunOutcome outcome(options.strict);
  struct Watch {
    int id;
    ~Watch() { engine::GameOutput::RemoveWatcher(id); }
  } watch{engine::GameOutput::AddWatcher(
      [timeline = run.timeline](std::string_view line, int64_t frame) { timeline->Saw(line, frame); })};
  if (options.watch) run.reload = std::make_unique<reload::LiveReload>(game.dir);
  WireFrameHooks(run);
  engine::Scenes::Load(game.description.value("bootScene", std::string("Boot")));
  int64_t frames = player.Run(options.frames);
  // The quit hooks' saves, posts and notifications are answered in frames that will not come:
  // they are carried out here, before anything is torn down.
  if (!sdk::MainThreadQueue::Finish(kQuitWorkBudget))
    engine::Log::Warning("velmora run: the work the quit hooks started was still running after " +
                         std::to_string(kQuitWorkBudget.count()) + " ms; it is dropped");
  run.reload.reset();
  servers->lines->Flush();
  run.window.reset();
  engine::Audio::Stop();
  // The servers log each request they answer, and the trace says where it went: both are said
  // before the run's summary, which stays its last line.
  servers.reset();
  run.peerLines->Flush();  // what the servers said while they shut down
  ScriptErrors::Flush();
  bool traceFailed = false;
  if (!options.traceFile.empty()) {
    std::string error;
    traceFailed = !engine::Trace::StopAndWrite(options.traceFile, error);
    std::cerr << "velmora run: " << (traceFailed ? error : "trace written to " + options.traceFile) << "\n";
  }
  const int exitCode = ReportRun(run, outcome, frames);
  return exitCode == 0 && traceFailed ? 1 : exitCode;
}

}  // namespace cli
