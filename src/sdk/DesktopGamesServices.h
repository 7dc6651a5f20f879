#pragma once
// The desktop stand-in of the games services. The "cloud" is an SQLite database in the
// persistent data folder (cloud_saves.db), one row per saved game:
//   saved_games(name TEXT PRIMARY KEY, data BLOB, description TEXT, played_seconds REAL,
//               modified INTEGER)
// and every write is one transaction, so a crash leaves the previous version whole. The
// database is used from a thread of its own (SaveDatabase): a locked one is retried there, a
// damaged one moved aside and started afresh, and the main thread never waits for it.
// Settings: signIn (ok, default; failed; canceled), userName (default "Desktop Player"),
// savedGamePicker (first, default: the first saved game by name; none).

#include <memory>
#include <string>

#include "sdk/GamesServices.h"
#include "sdk/Sqlite.h"

namespace sdk {

class SaveDatabase;

class DesktopGamesServices : public GamesServices {
 public:
  struct Options {
    std::string databasePath;
    SignInResult signIn = SignInResult::Success;
    std::string userName = "Desktop Player";
    bool pickerPicksFirst = true;
  };
  // From the settings; throws std::invalid_argument for a malformed one.
  static Options OptionsFromSettings(const std::string& databasePath);

  // Opens nothing yet: the database is opened on its own thread by the first request.
  explicit DesktopGamesServices(Options options);
  ~DesktopGamesServices() override;

  void Activate(bool debugLog) override;
  void Authenticate(std::function<void(SignInResult)> done) override;
  std::string PlayerName() const override;
  void ListSaves(SaveSource source,
                 std::function<void(SaveRequestStatus, std::vector<SavedGame>)> done) override;
  void OpenSave(const std::string& name, SaveSource source, ConflictStrategy strategy,
                SaveAnswer done) override;
  void PickSave(const std::string& title, uint32_t maxEntries, bool showCreate, bool showDelete,
                SaveAnswer done) override;
  void WriteSave(const SavedGame& game, const SaveMetadataChange& change, std::vector<uint8_t> bytes,
                 SaveAnswer done) override;
  void ReadSave(const SavedGame& game,
                std::function<void(SaveRequestStatus, std::optional<std::vector<uint8_t>>)> done) override;

 private:
  // Runs `work` on the database's thread; the answer it returns is given on the main thread in a
  // later frame, or `failed` when the work cannot be done.
  void InBackground(std::function<std::function<void()>(SqliteDb&)> work, std::function<void()> failed);

  Options options_;
  std::unique_ptr<SaveDatabase> db_;
  bool debugLog_ = false;
  bool signedIn_ = false;
};

}  // namespace sdk
