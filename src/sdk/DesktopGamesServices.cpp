#include "sdk/DesktopGamesServices.h"

#include <chrono>
#include <stdexcept>

#include "engine/Log.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/Setting.h"

namespace sdk {

std::string_view SignInResultName(SignInResult status) {
  switch (status) {
    case SignInResult::Success:
      return "Success";
    case SignInResult::InternalError:
      return "InternalError";
    case SignInResult::Canceled:
      return "Canceled";
  }
  return "InternalError";
}

std::string_view RequestStatusName(SaveRequestStatus status) {
  switch (status) {
    case SaveRequestStatus::Success:
      return "Success";
    case SaveRequestStatus::TimeoutError:
      return "TimeoutError";
    case SaveRequestStatus::InternalError:
      return "InternalError";
    case SaveRequestStatus::AuthenticationError:
      return "AuthenticationError";
    case SaveRequestStatus::BadInputError:
      return "BadInputError";
  }
  return "InternalError";
}

DesktopGamesServices::Options DesktopGamesServices::OptionsFromSettings(const std::string& databasePath) {
  Options options;
  options.databasePath = databasePath;
  std::string signIn = Setting("signIn");
  if (signIn == "failed")
    options.signIn = SignInResult::InternalError;
  else if (signIn == "canceled")
    options.signIn = SignInResult::Canceled;
  else if (!signIn.empty() && signIn != "ok")
    throw std::invalid_argument("signIn expects ok, failed or canceled, not '" + signIn + "'");
  if (std::string name = Setting("userName"); !name.empty()) options.userName = name;
  std::string picker = Setting("savedGamePicker");
  if (picker == "none")
    options.pickerPicksFirst = false;
  else if (!picker.empty() && picker != "first")
    throw std::invalid_argument("savedGamePicker expects first or none, not '" + picker + "'");
  return options;
}

DesktopGamesServices::DesktopGamesServices(Options options)
    : options_(std::move(options)), db_(std::make_unique<SqliteDb>(options_.databasePath)) {
  db_->Exec(
      "CREATE TABLE IF NOT EXISTS saved_games (name TEXT PRIMARY KEY, data BLOB NOT NULL, description TEXT "
      "NOT NULL, "
      "played_seconds REAL NOT NULL, modified INTEGER NOT NULL)");
}

void DesktopGamesServices::Activate(bool debugLog) {
  debugLog_ = debugLog;
}

void DesktopGamesServices::Authenticate(std::function<void(SignInResult)> done) {
  MainThreadQueue::Defer(0, [this, done = std::move(done)] {
    signedIn_ = options_.signIn == SignInResult::Success;
    if (debugLog_)
      engine::Log::Info("games services: sign-in " + std::string(SignInResultName(options_.signIn)));
    done(options_.signIn);
  });
}

std::string DesktopGamesServices::PlayerName() const {
  return signedIn_ ? options_.userName : std::string();
}

std::vector<SavedGame> DesktopGamesServices::List(uint32_t limit) {
  auto select = db_->Prepare(
      "SELECT name, description, played_seconds, modified FROM saved_games ORDER BY name LIMIT ?1");
  select.Bind(1, static_cast<int64_t>(limit));
  std::vector<SavedGame> games;
  while (select.Step())
    games.push_back({select.Text(0), false, select.Text(1), select.Real(2), select.Integer(3)});
  return games;
}

std::optional<SavedGame> DesktopGamesServices::Find(const std::string& name) {
  auto select =
      db_->Prepare("SELECT name, description, played_seconds, modified FROM saved_games WHERE name = ?1");
  select.Bind(1, name);
  if (!select.Step()) return std::nullopt;
  return SavedGame{select.Text(0), false, select.Text(1), select.Real(2), select.Integer(3)};
}

void DesktopGamesServices::ListSaves(SaveSource,
                                     std::function<void(SaveRequestStatus, std::vector<SavedGame>)> done) {
  MainThreadQueue::Defer(0, [this, done = std::move(done)] {
    if (!signedIn_) return done(SaveRequestStatus::AuthenticationError, {});
    done(SaveRequestStatus::Success, List(UINT32_MAX));
  });
}

void DesktopGamesServices::OpenSave(const std::string& name, SaveSource, ConflictStrategy, SaveAnswer done) {
  // One device writes the stand-in's cloud, so there is never a conflict to resolve.
  MainThreadQueue::Defer(0, [this, name, done = std::move(done)] {
    if (!signedIn_) return done(SaveRequestStatus::AuthenticationError, std::nullopt);
    if (name.empty()) return done(SaveRequestStatus::BadInputError, std::nullopt);
    db_->Transaction([&] {
      db_->Prepare(
             "INSERT OR IGNORE INTO saved_games (name, data, description, played_seconds, modified) "
             "VALUES (?1, zeroblob(0), '', 0, 0)")
          .Bind(1, name)
          .Step();
    });
    auto game = Find(name);
    game->isOpen = true;
    done(SaveRequestStatus::Success, game);
  });
}

void DesktopGamesServices::PickSave(const std::string& title, uint32_t maxEntries, bool, bool,
                                    SaveAnswer done) {
  MainThreadQueue::Defer(0, [this, title, maxEntries, done = std::move(done)] {
    if (!signedIn_) return done(SaveRequestStatus::AuthenticationError, std::nullopt);
    auto games = List(maxEntries);
    engine::Log::Info("games services: \"" + title + "\" lists " + std::to_string(games.size()) +
                      " saved games");
    if (!options_.pickerPicksFirst || games.empty()) return done(SaveRequestStatus::Success, std::nullopt);
    done(SaveRequestStatus::Success, games.front());  // picked, not opened
  });
}

void DesktopGamesServices::WriteSave(const SavedGame& game, const SaveMetadataChange& change,
                                     std::vector<uint8_t> bytes, SaveAnswer done) {
  MainThreadQueue::Defer(0, [this, game, change, bytes = std::move(bytes), done = std::move(done)] {
    if (!signedIn_) return done(SaveRequestStatus::AuthenticationError, std::nullopt);
    if (!game.isOpen || !Find(game.name)) return done(SaveRequestStatus::BadInputError, std::nullopt);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    try {
      db_->Transaction([&] {
        auto update = db_->Prepare(
            "UPDATE saved_games SET data = ?2, description = COALESCE(?3, description), "
            "played_seconds = COALESCE(?4, played_seconds), modified = ?5 WHERE name = ?1");
        update.Bind(1, game.name).Bind(2, bytes).Bind(5, now);
        if (change.description) update.Bind(3, *change.description);
        if (change.playedSeconds) update.Bind(4, *change.playedSeconds);
        update.Step();
      });
    } catch (const std::runtime_error& e) {
      // The game waits for an answer to every write: a failed one must still get one.
      engine::Log::Error("games services: the saved game " + game.name + " was not written: " + e.what());
      return done(SaveRequestStatus::InternalError, std::nullopt);
    }
    auto stored = Find(game.name);
    stored->isOpen = true;
    done(SaveRequestStatus::Success, stored);
  });
}

void DesktopGamesServices::ReadSave(
    const SavedGame& game, std::function<void(SaveRequestStatus, std::optional<std::vector<uint8_t>>)> done) {
  MainThreadQueue::Defer(0, [this, game, done = std::move(done)] {
    if (!signedIn_) return done(SaveRequestStatus::AuthenticationError, std::nullopt);
    if (!game.isOpen) return done(SaveRequestStatus::BadInputError, std::nullopt);
    auto select = db_->Prepare("SELECT data FROM saved_games WHERE name = ?1");
    select.Bind(1, game.name);
    if (!select.Step()) return done(SaveRequestStatus::BadInputError, std::nullopt);
    done(SaveRequestStatus::Success, select.Bytes(0));
  });
}

}  // namespace sdk
