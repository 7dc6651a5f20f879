/*
 * Provides sign-in and named saved games on the desktop, with the saves kept as rows of a local
 * SQLite table. Authenticate has to succeed first, because the save operations answer
 * AuthenticationError until signedIn_ is set. A save must then be opened before it is read or
 * written; that state travels in the SavedGame value handed to the caller, not in the table.
 * Database work runs through InBackground and produces a closure holding the results, which
 * MainThreadQueue receives to deliver the answer. Early refusals go through the same queue, so
 * callers get their answers by one route.
 */
#include "sdk/DesktopGamesServices.h"

#include <chrono>
#include <stdexcept>

#include "engine/Log.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/SaveDatabase.h"
#include "sdk/Setting.h"

namespace sdk {
namespace {

// The primary key allows one row per name, which the insert in OpenSave relies on to leave
// existing saves alone. The modified column holds whole seconds since the Unix epoch, or 0 for a
// save that was created but not yet written.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS saved_games (name TEXT PRIMARY KEY, data BLOB NOT NULL, description TEXT "
    "NOT NULL, played_seconds REAL NOT NULL, modified INTEGER NOT NULL)";

// Reads only the metadata, leaving the blobs out. Ordering by name makes the first entry
// predictable, which PickSave depends on. The entries start out as not open.
std::vector<SavedGame> List(SqliteDb& db, uint32_t limit) {
  auto select = db.Prepare(
      "SELECT name, description, played_seconds, modified FROM saved_games ORDER BY name LIMIT ?1");
  // Widening to 64 bits keeps UINT32_MAX as 4294967295; as a 32-bit signed value it would turn
  // into -1.
  select.Bind(1, static_cast<int64_t>(limit));
  std::vector<SavedGame> games;
  while (select.Step())
    games.push_back({select.Text(0), false, select.Text(1), select.Real(2), select.Integer(3)});
  return games;
}

// Gives nullopt when no row has the name. The columns come in the same order as in List, so both
// fill SavedGame alike.
std::optional<SavedGame> Find(SqliteDb& db, const std::string& name) {
  auto select =
      db.Prepare("SELECT name, description, played_seconds, modified FROM saved_games WHERE name = ?1");
  select.Bind(1, name);
  if (!select.Step()) return std::nullopt;
  return SavedGame{select.Text(0), false, select.Text(1), select.Real(2), select.Integer(3)};
}

}  // namespace

std::string_view SignInResultName(SignInResult status) {
  switch (status) {
    case SignInResult::Success:
      return "Success";
    case SignInResult::InternalError:
      return "InternalError";
    case SignInResult::Canceled:
      return "Canceled";
  }
  // Reached only by a value outside the enumerators, which is reported as an internal error.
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

// An empty setting keeps the default from Options, while an unknown word throws
// std::invalid_argument, so a typing mistake is not mistaken for the default.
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

// The database path is read from the member, as the parameter has already been moved from. This
// needs options_ to be declared before db_.
DesktopGamesServices::DesktopGamesServices(Options options)
    : options_(std::move(options)), db_(std::make_unique<SaveDatabase>(options_.databasePath, kSchema)) {}

DesktopGamesServices::~DesktopGamesServices() = default;

// The work function gets the database and returns a second function that delivers the answer. Keep
// callbacks to the caller inside that returned function, not in the work itself.
void DesktopGamesServices::InBackground(std::function<std::function<void()>(SqliteDb&)> work,
                                        std::function<void()> failed) {
  // The work is registered before it is queued, and both outcomes below end the same registration.
  // If work throws, EndWork is not reached in the first lambda, which leaves the ending to the
  // failure path.
  const auto pending = MainThreadQueue::StartWork();
  db_->Run([work = std::move(work), pending](SqliteDb& db) { MainThreadQueue::EndWork(pending, work(db)); },
           [failed = std::move(failed), pending](const std::string& reason) {
             // The reason goes only to the log; the caller learns no more than the status its
             // failed function passes on.
             engine::Log::Error("games services: " + reason);
             MainThreadQueue::EndWork(pending, failed);
           },
           pending.work);
}

void DesktopGamesServices::Activate(bool debugLog) {
  debugLog_ = debugLog;
}

void DesktopGamesServices::Authenticate(std::function<void(SignInResult)> done) {
  MainThreadQueue::Defer(0, [this, done = std::move(done)] {
    // Set before the callback runs, so the callback can already list or open saves. Until this
    // deferred step has run, save calls are still refused, even if made after Authenticate
    // returned. The lambda holds this, so the object must still exist by then.
    signedIn_ = options_.signIn == SignInResult::Success;
    if (debugLog_)
      engine::Log::Info("games services: sign-in " + std::string(SignInResultName(options_.signIn)));
    done(options_.signIn);
  });
}

std::string DesktopGamesServices::PlayerName() const {
  // The name is empty until sign-in has succeeded.
  return signedIn_ ? options_.userName : std::string();
}

void DesktopGamesServices::ListSaves(SaveSource,
                                     std::function<void(SaveRequestStatus, std::vector<SavedGame>)> done) {
  if (!signedIn_)
    return MainThreadQueue::Defer(
        0, [done = std::move(done)] { done(SaveRequestStatus::AuthenticationError, {}); });
  // The callback is copied into both lambdas because either the success or the failure path will
  // need it.
  InBackground(
      [done](SqliteDb& db) {
        return [done, games = List(db, UINT32_MAX)] { done(SaveRequestStatus::Success, games); };
      },
      [done] { done(SaveRequestStatus::InternalError, {}); });
}

// Opens the named save, creating it when absent. Sign-in is tested before the name, so an empty
// name without sign-in answers AuthenticationError, not BadInputError.
void DesktopGamesServices::OpenSave(const std::string& name, SaveSource, ConflictStrategy, SaveAnswer done) {
  if (!signedIn_ || name.empty())
    return MainThreadQueue::Defer(
        0, [status = signedIn_ ? SaveRequestStatus::BadInputError : SaveRequestStatus::AuthenticationError,
            done = std::move(done)] { done(status, std::nullopt); });
  // One device writes the stand-in's cloud, so there is never a conflict to resolve.
  InBackground(
      [name, done](SqliteDb& db) {
        // A new name gets an empty blob, an empty description and zero times. For an existing name
        // the insert is ignored and its data stays untouched.
        db.Transaction([&] {
          db.Prepare(
                "INSERT OR IGNORE INTO saved_games (name, data, description, played_seconds, modified) "
                "VALUES (?1, zeroblob(0), '', 0, 0)")
              .Bind(1, name)
              .Step();
        });
        // The insert above ensures that the row exists, which is why the result is used without a
        // check.
        auto game = Find(db, name);
        game->isOpen = true;
        return [done, game] { done(SaveRequestStatus::Success, game); };
      },
      [done] { done(SaveRequestStatus::InternalError, std::nullopt); });
}

void DesktopGamesServices::PickSave(const std::string& title, uint32_t maxEntries, bool, bool,
                                    SaveAnswer done) {
  // Only the sign-in is required here; the title and the entry limit are not validated, and a
  // limit of 0 simply lists nothing.
  if (!signedIn_)
    return MainThreadQueue::Defer(
        0, [done = std::move(done)] { done(SaveRequestStatus::AuthenticationError, std::nullopt); });
  InBackground(
      [title, maxEntries, picksFirst = options_.pickerPicksFirst, done](SqliteDb& db) {
        return [title, picksFirst, done, games = List(db, maxEntries)] {
          engine::Log::Info("games services: \"" + title + "\" lists " + std::to_string(games.size()) +
                            " saved games");
          // Picking nothing counts as Success with no game, so callers must check the optional as
          // well as the status.
          if (!picksFirst || games.empty()) return done(SaveRequestStatus::Success, std::nullopt);
          done(SaveRequestStatus::Success, games.front());  // picked, not opened
        };
      },
      [done] { done(SaveRequestStatus::InternalError, std::nullopt); });
}

void DesktopGamesServices::WriteSave(const SavedGame& game, const SaveMetadataChange& change,
                                     std::vector<uint8_t> bytes, SaveAnswer done) {
  // The open flag is read from the caller's own SavedGame, so one that came from ListSaves or
  // PickSave is refused until it has gone through OpenSave.
  if (!signedIn_ || !game.isOpen)
    return MainThreadQueue::Defer(
        0, [status = signedIn_ ? SaveRequestStatus::BadInputError : SaveRequestStatus::AuthenticationError,
            done = std::move(done)] { done(status, std::nullopt); });
  InBackground(
      [name = game.name, change, bytes = std::move(bytes), done](SqliteDb& db) -> std::function<void()> {
        // The row may be gone although the caller still holds an open game; writing does not
        // create it again. The explicit return type is needed because the two returned lambdas
        // have different types.
        if (!Find(db, name)) return [done] { done(SaveRequestStatus::BadInputError, std::nullopt); };
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        db.Transaction([&] {
          // A parameter left unbound is NULL in SQLite, and COALESCE then keeps the stored column.
          // A change with only 90 played seconds sets ?4 to 90, leaves ?3 NULL and so preserves
          // the description.
          auto update = db.Prepare(
              "UPDATE saved_games SET data = ?2, description = COALESCE(?3, description), "
              "played_seconds = COALESCE(?4, played_seconds), modified = ?5 WHERE name = ?1");
          update.Bind(1, name).Bind(2, bytes).Bind(5, now);
          if (change.description) update.Bind(3, *change.description);
          if (change.playedSeconds) update.Bind(4, *change.playedSeconds);
          update.Step();
        });
        // Reading the row back gives the caller the merged metadata, including fields the change
        // left out and the new modification time.
        auto stored = Find(db, name);
        stored->isOpen = true;
        return [done, stored] { done(SaveRequestStatus::Success, stored); };
      },
      [done] { done(SaveRequestStatus::InternalError, std::nullopt); });
}

void DesktopGamesServices::ReadSave(
    const SavedGame& game, std::function<void(SaveRequestStatus, std::optional<std::vector<uint8_t>>)> done) {
  if (!signedIn_ || !game.isOpen)
    return MainThreadQueue::Defer(
        0, [status = signedIn_ ? SaveRequestStatus::BadInputError : SaveRequestStatus::AuthenticationError,
            done = std::move(done)] { done(status, std::nullopt); });
  InBackground(
      [name = game.name, done](SqliteDb& db) -> std::function<void()> {
        auto select = db.Prepare("SELECT data FROM saved_games WHERE name = ?1");
        select.Bind(1, name);
        // A missing row answers BadInputError without bytes, whereas a save that was opened but
        // never written answers Success with an empty blob.
        if (!select.Step()) return [done] { done(SaveRequestStatus::BadInputError, std::nullopt); };
        return [done, bytes = select.Bytes(0)] { done(SaveRequestStatus::Success, bytes); };
      },
      [done] { done(SaveRequestStatus::InternalError, std::nullopt); });
}

}  // namespace sdk
