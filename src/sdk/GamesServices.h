#pragma once
// The games-services SDK as the host uses it: sign-in, the player's name, and cloud saved
// games (fetch all, open with automatic conflict resolution, the selection screen, commit,
// read). Every answer arrives on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdk {

enum class SignInStatus { Success = 0, InternalError = 1, Canceled = 2 };
enum class SavedGameRequestStatus {
  Success = 1,
  TimeoutError = -1,
  InternalError = -2,
  AuthenticationError = -3,
  BadInputError = -4
};
std::string_view SignInStatusName(SignInStatus status);
std::string_view RequestStatusName(SavedGameRequestStatus status);

enum class DataSource { CacheOrNetwork, NetworkOnly };
// How an open settles two conflicting versions: keep the one already stored.
enum class ConflictStrategy { PreferStored };

// A saved game as the service describes it; only an open one can be written or read.
struct SavedGame {
  std::string name;
  bool isOpen = false;
  std::string description;
  double playedSeconds = 0;
  int64_t modifiedUnixTime = 0;
};

// What a commit changes besides the bytes; nothing set changes nothing.
struct SavedGameMetadataChange {
  std::optional<std::string> description;
  std::optional<double> playedSeconds;
};

class GamesServices {
 public:
  using SavedGameAnswer = std::function<void(SavedGameRequestStatus, std::optional<SavedGame>)>;

  virtual ~GamesServices() = default;

  virtual void Activate(bool debugLog) = 0;
  virtual void Authenticate(std::function<void(SignInStatus)> done) = 0;
  virtual std::string LocalUserName() const = 0;
  virtual void FetchAllSavedGames(
      DataSource source, std::function<void(SavedGameRequestStatus, std::vector<SavedGame>)> done) = 0;
  // Opens (creating when new) the saved game of that name.
  virtual void OpenWithAutomaticConflictResolution(const std::string& name, DataSource source,
                                                   ConflictStrategy strategy, SavedGameAnswer done) = 0;
  virtual void ShowSelectSavedGameUI(const std::string& title, uint32_t maxEntries, bool showCreate,
                                     bool showDelete, SavedGameAnswer done) = 0;
  virtual void CommitUpdate(const SavedGame& game, const SavedGameMetadataChange& change,
                            std::vector<uint8_t> bytes, SavedGameAnswer done) = 0;
  virtual void ReadBinaryData(
      const SavedGame& game,
      std::function<void(SavedGameRequestStatus, std::optional<std::vector<uint8_t>>)> done) = 0;
};

}  // namespace sdk
