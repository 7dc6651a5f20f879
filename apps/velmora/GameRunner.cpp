#include "GameRunner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Registration.h"
#include "SettingsOverride.h"
#include "common/Log.h"
#include "content/ContentJournal.h"
#include "content/DevContentServer.h"
#include "engine/Application.h"
#include "engine/InputTimeline.h"
#include "engine/Layers.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "net/DevGameServer.h"
#include "net/DevLoginServer.h"
#include "ui/Package.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// game.json (optional): { "bootScene": "Boot", "layers": ["Default", ...] }
nlohmann::json ReadGameDescription(const fs::path& gameDir) {
  fs::path path = gameDir / "game.json";
  if (!fs::exists(path)) return nlohmann::json::object();
  std::ifstream in(path);
  try {
    auto description = nlohmann::json::parse(in);
    if (!description.is_object()) throw std::runtime_error("not a JSON object");
    return description;
  } catch (const std::exception& e) {
    throw std::runtime_error(path.string() + " is malformed: " + e.what());
  }
}

void ApplyLogLevels(const std::string& levels) {
  for (size_t start = 0; start <= levels.size();) {
    size_t comma = levels.find(',', start);
    std::string level = levels.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (level == "i")
      GM::Log::isLogInfo = true;
    else if (level == "d")
      GM::Log::isLogDebug = true;
    else if (level == "w")
      GM::Log::isLogWarning = true;
    else if (level == "e")
      GM::Log::isLogError = true;
    else if (!level.empty())
      throw std::invalid_argument("--log takes i, d, w and e separated by commas, not '" + level + "'");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// Servers a game reaches when the command line names none: a content server over the game's
// server/ folder, and a login server whose gate is a game server, all on 127.0.0.1.
struct DevServers {
  std::unique_ptr<Velmora::DevContentServer> content;
  std::unique_ptr<Net::DevGameServer> game;
  std::unique_ptr<Net::DevLoginServer> login;

  explicit DevServers(const fs::path& gameDir) {
    auto log = [](const std::string& line) { GM::Log::i(line); };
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
  }
};

}  // namespace

std::string DefaultDataDir(const std::string& gameDir) {
  std::string name = fs::weakly_canonical(gameDir).filename().string();
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora/" + name;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/velmora/" + name;
}

RunOptions::Size ParseScreenSize(const std::string& text) {
  size_t x = text.find('x');
  RunOptions::Size size;
  try {
    size_t used = 0;
    if (x == std::string::npos) throw std::invalid_argument("no x");
    size.width = std::stoi(text.substr(0, x), &used);
    if (used != x) throw std::invalid_argument("width");
    size.height = std::stoi(text.substr(x + 1), &used);
    if (used != text.size() - x - 1) throw std::invalid_argument("height");
  } catch (const std::exception&) {
    throw std::invalid_argument("--screen takes WxH, such as 1280x720, not '" + text + "'");
  }
  if (size.width < 1 || size.height < 1 || size.width > 16384 || size.height > 16384)
    throw std::invalid_argument("--screen sizes run from 1 to 16384 pixels, not '" + text + "'");
  return size;
}

RunOptions::Capture ParseCapture(const std::string& text) {
  size_t equals = text.find('=');
  RunOptions::Capture capture;
  try {
    size_t used = 0;
    if (equals == std::string::npos || equals + 1 == text.size()) throw std::invalid_argument("no file");
    capture.frame = std::stoll(text.substr(0, equals), &used);
    if (used != equals || capture.frame < 1) throw std::invalid_argument("frame");
  } catch (const std::exception&) {
    throw std::invalid_argument("--capture takes FRAME=FILE.png with FRAME from 1, not '" + text + "'");
  }
  capture.file = text.substr(equals + 1);
  return capture;
}

int RunGame(const RunOptions& options) {
  fs::path gameDir = options.gameDir;
  if (!fs::is_directory(gameDir)) throw std::runtime_error("game folder '" + options.gameDir + "' not found");
  if (!fs::is_directory(gameDir / "scenes"))
    throw std::runtime_error("'" + options.gameDir + "' is not a game folder: it has no scenes/ folder");
  gameDir = fs::absolute(gameDir);
  fs::create_directories(options.dataDir);

  ApplyLogLevels(options.logLevels);
  nlohmann::json game = ReadGameDescription(gameDir);
  engine::Application::SetFolders({(gameDir / "packaged").string(), fs::absolute(options.dataDir).string(),
                                   (gameDir / "data").string()});
  engine::Scenes::SetFolder((gameDir / "scenes").string());
  engine::Resources::SetFolder((gameDir / "resources").string());
  engine::MeshLibrary::SetModelFolder((gameDir / "resources").string());
  engine::Screen::width = options.screen.width;
  engine::Screen::height = options.screen.height;
  engine::InputTimeline timeline;
  if (!options.inputFile.empty()) timeline = engine::InputTimeline::Load(options.inputFile);
  if (auto layers = game.find("layers"); layers != game.end())
    engine::Layers::SetNames(layers->get<std::vector<std::string>>());
  for (const auto& setting : options.settings) ApplySetting(setting);

  DevServers servers(gameDir);
  // An update cut short by a crash is finished before any persistent bundle is opened.
  Velmora::ContentJournal::Recover(engine::Application::PersistentDataPath());
  RegisterComponents();
  engine::Player player(engine::Player::Settings{options.fps, options.realtime});
  engine::InputTimeline::Handlers handlers;
  handlers.press = [](float x, float y) { ui::Root::PointerDown(x, y); };
  handlers.click = [](const std::string& path) {
    auto* button = dynamic_cast<ui::Button*>(ui::Root::FindPath(path));
    if (button)
      button->Click();
    else
      engine::Log::Warning("input timeline: no button " + path + " in the shown windows");
  };
  handlers.pause = [&player](bool paused) { player.SetPaused(paused); };
  handlers.quit = [] { engine::Application::Quit(); };
  player.AddFrameStartHook([&timeline, &handlers](int64_t frame) { timeline.Apply(frame, handlers); });
  // Headless, nobody sees the screen: the cameras render it only for the frames that are
  // captured (a camera pointed at a render target still renders whenever it is asked to).
  int failedCaptures = 0;
  if (!options.captures.empty())
    player.AddRenderHook([&options, &failedCaptures] {
      bool rendered = false;
      for (const auto& capture : options.captures) {
        if (capture.frame != engine::Time::frameCount) continue;
        if (!rendered) engine::RenderSystem::RenderFrame();
        rendered = true;
        if (!engine::RenderSystem::CaptureScreen(capture.file)) ++failedCaptures;
      }
    });
  engine::Scenes::Load(game.value("bootScene", std::string("Boot")));
  int64_t frames = player.Run(options.frames);
  if (engine::Application::Failed()) {
    std::cerr << "velmora run: the game failed to start: " << engine::Application::Failure() << "\n";
    return 1;
  }
  std::cerr << "velmora run: " << frames << " frames\n";
  for (const auto& capture : options.captures)
    if (capture.frame > frames) {
      std::cerr << "velmora run: frame " << capture.frame << " was never reached; " << capture.file
                << " not written\n";
      ++failedCaptures;
    }
  if (failedCaptures) {
    std::cerr << "velmora run: " << failedCaptures << " capture(s) failed\n";
    return 1;
  }
  return 0;
}

}  // namespace cli
