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

enum class SignInResult { Success = 0, InternalError = 1, Canceled = 2 };
enum class SaveRequestStatus {
  Success = 1,
  TimeoutError = -1,
  InternalError = -2,
  AuthenticationError = -3,
  BadInputError = -4
};
std::string_view SignInResultName(SignInResult status);
std::string_view RequestStatusName(SaveRequestStatus status);

enum class SaveSource { Cached, Network };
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
struct SaveMetadataChange {
  std::optional<std::string> description;
  std::optional<double> playedSeconds;
};

class GamesServices {
 public:
  using SaveAnswer = std::function<void(SaveRequestStatus, std::optional<SavedGame>)>;

  virtual ~GamesServices() = default;

  virtual void Activate(bool debugLog) = 0;
  virtual void Authenticate(std::function<void(SignInResult)> done) = 0;
  virtual std::string PlayerName() const = 0;
  virtual void ListSaves(SaveSource source,
                         std::function<void(SaveRequestStatus, std::vector<SavedGame>)> done) = 0;
  // Opens (creating when new) the saved game of that name.
  virtual void OpenSave(const std::string& name, SaveSource source, ConflictStrategy strategy,
                        SaveAnswer done) = 0;
  virtual void PickSave(const std::string& title, uint32_t maxEntries, bool showCreate, bool showDelete,
                        SaveAnswer done) = 0;
  virtual void WriteSave(const SavedGame& game, const SaveMetadataChange& change, std::vector<uint8_t> bytes,
                         SaveAnswer done) = 0;
  virtual void ReadSave(const SavedGame& game,
                        std::function<void(SaveRequestStatus, std::optional<std::vector<uint8_t>>)> done) = 0;
};

}  // namespace sdk
