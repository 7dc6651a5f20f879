// The cloud-save stand-in over its SQLite file: sign-in outcomes, open creating the saved
// game, commit and read, the picker, saves surviving a new process on the same file, and a
// database locked by another program or damaged, which must neither stop the game nor hold up
// its main thread.

#include "sdk/DesktopGamesServices.h"

#include <filesystem>
#include <fstream>

#include "SdkTestSupport.h"
#include "sdk/Sqlite.h"
#include "support/LogCapture.h"

using namespace sdk;
namespace fs = std::filesystem;

namespace {

// The helpers turn callback answers into return values: they send a request, run one Frame, which
// waits for background work and pumps the queue, and return what the callback stored. The
// callbacks hold references to the helper's locals, so the answer has to arrive within that Frame.
class DesktopGamesServicesTest : public sdktest::SdkTest {
 protected:
  DesktopGamesServices::Options Options(SignInResult signIn = SignInResult::Success, bool pickFirst = true) {
    return {(dir / "cloud.db").string(), signIn, "Tester", pickFirst};
  }
  void SignIn(DesktopGamesServices& games) {
    std::optional<SignInResult> status;
    games.Authenticate([&](SignInResult s) { status = s; });
    Frame();
    // An ASSERT leaves only this helper, so the calling test goes on even when the sign-in failed.
    ASSERT_EQ(status, SignInResult::Success);
  }
  // The status is dropped: nullopt stands both for a refusal and for no answer.
  std::optional<SavedGame> Open(DesktopGamesServices& games, const std::string& name) {
    std::optional<SavedGame> opened;
    games.OpenSave(name, SaveSource::Network, ConflictStrategy::PreferStored,
                   [&](SaveRequestStatus, std::optional<SavedGame> g) { opened = g; });
    Frame();
    return opened;
  }
  SaveRequestStatus Commit(DesktopGamesServices& games, const SavedGame& game, const std::string& text) {
    // Starts as a failure, so a commit that is never answered cannot pass for a success.
    SaveRequestStatus status = SaveRequestStatus::InternalError;
    games.WriteSave(game, {}, std::vector<uint8_t>(text.begin(), text.end()),
                    [&](SaveRequestStatus s, std::optional<SavedGame>) { status = s; });
    Frame();
    return status;
  }
  // Gives nullopt when the answer carries no bytes, but "" for a save of zero bytes; the
  // empty-save test relies on the difference.
  std::optional<std::string> Read(DesktopGamesServices& games, const SavedGame& game) {
    std::optional<std::string> text;
    games.ReadSave(game, [&](SaveRequestStatus, std::optional<std::vector<uint8_t>> bytes) {
      if (bytes) text = std::string(bytes->begin(), bytes->end());
    });
    Frame();
    return text;
  }
};

TEST_F(DesktopGamesServicesTest, SignInAnswersWithTheConfiguredOutcome) {
  for (SignInResult outcome : {SignInResult::Success, SignInResult::InternalError, SignInResult::Canceled}) {
    DesktopGamesServices games(Options(outcome));
    std::optional<SignInResult> status;
    games.Authenticate([&](SignInResult s) { status = s; });
    // Still unset because the answer waits for a pump, which the next Frame runs.
    EXPECT_FALSE(status) << "answered in the frame of the request";
    Frame();
    EXPECT_EQ(status, outcome);
    EXPECT_EQ(games.PlayerName(), outcome == SignInResult::Success ? "Tester" : "");
    EXPECT_EQ(Open(games, "traindb").has_value(), outcome == SignInResult::Success);
  }
}

TEST_F(DesktopGamesServicesTest, ASaveSurvivesAFreshStartOnTheSameDatabase) {
  {
    // This scope destroys the first service before the second opens the same file, which plays the
    // part of a restart.
    DesktopGamesServices games(Options());
    SignIn(games);
    auto game = Open(games, "traindb");
    ASSERT_TRUE(game && game->isOpen && game->name == "traindb");
    // The last three bytes lie outside ASCII, so the later read also shows that the content comes
    // back byte for byte.
    EXPECT_EQ(Commit(games, *game, "level=7 \xe4\xb8\xad"), SaveRequestStatus::Success);
  }
  DesktopGamesServices again(Options());
  SignIn(again);
  std::vector<SavedGame> all;
  again.ListSaves(SaveSource::Network, [&](SaveRequestStatus, std::vector<SavedGame> g) { all = g; });
  Frame();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_GT(all[0].modifiedUnixTime, 0);
  auto game = Open(again, "traindb");
  ASSERT_TRUE(game);
  EXPECT_EQ(Read(again, *game), "level=7 \xe4\xb8\xad");
}

TEST_F(DesktopGamesServicesTest, AnEmptySaveStoresZeroBytesAndAClosedGameIsRefused) {
  DesktopGamesServices games(Options());
  SignIn(games);
  auto game = Open(games, "traindb");
  ASSERT_TRUE(game);
  ASSERT_EQ(Commit(games, *game, "before"), SaveRequestStatus::Success);
  ASSERT_EQ(Commit(games, *game, ""), SaveRequestStatus::Success);
  SqliteDb db((dir / "cloud.db").string());
  // The length alone would not do, since an empty text also has length 0; typeof tells that the
  // column holds a blob, and not text or NULL.
  auto length = db.Prepare("SELECT length(data), typeof(data) FROM saved_games WHERE name = 'traindb'");
  ASSERT_TRUE(length.Step());
  EXPECT_EQ(length.Integer(0), 0);
  EXPECT_EQ(length.Text(1), "blob");
  EXPECT_EQ(Read(games, *game), "");

  // The name still belongs to an existing save, so the refusal can only come from the cleared
  // flag.
  SavedGame closed = *game;
  closed.isOpen = false;
  EXPECT_EQ(Commit(games, closed, "x"), SaveRequestStatus::BadInputError);
  EXPECT_FALSE(Read(games, closed));
}

TEST_F(DesktopGamesServicesTest, AFailedWriteIsAnsweredAndRolledBackAndTheNextOneCommits) {
  DesktopGamesServices games(Options());
  SignIn(games);
  auto game = Open(games, "traindb");
  ASSERT_TRUE(game);
  ASSERT_EQ(Commit(games, *game, "before"), SaveRequestStatus::Success);
  SqliteDb other((dir / "cloud.db").string());
  // A trigger is part of the database file, so one created over this connection also aborts the
  // service's update of the existing row.
  other.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON saved_games BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // Commit is not used here: its status starts as InternalError, the very value expected, and
  // would hide a missing answer.
  std::optional<SaveRequestStatus> status;
  games.WriteSave(*game, {}, {'x'}, [&](SaveRequestStatus s, std::optional<SavedGame>) { status = s; });
  Frame();
  EXPECT_EQ(status, SaveRequestStatus::InternalError);
  EXPECT_EQ(Read(games, *game), "before");
  // Dropping the trigger needs the write lock, which a transaction left open by the failed write
  // would still hold.
  other.Exec("DROP TRIGGER refuse");
  EXPECT_EQ(Commit(games, *game, "after"), SaveRequestStatus::Success);
  EXPECT_EQ(Read(games, *game), "after");
}

TEST_F(DesktopGamesServicesTest, ThePickerOffersTheFirstSavedGameUnopenedOrNone) {
  for (bool pickFirst : {true, false}) {
    DesktopGamesServices games(Options(SignInResult::Success, pickFirst));
    SignIn(games);
    // Opened in reverse alphabetical order, so picking "alpha" shows that the first one created is
    // not what counts.
    Open(games, "zeta");
    Open(games, "alpha");
    std::optional<SavedGame> picked;
    // Tells an answer without a game, expected when pickFirst is false, from no answer at all.
    bool answered = false;
    games.PickSave("Saved Game UI", 10, false, false, [&](SaveRequestStatus, std::optional<SavedGame> g) {
      answered = true;
      picked = g;
    });
    Frame();
    ASSERT_TRUE(answered);
    if (!pickFirst) {
      EXPECT_FALSE(picked);
      continue;
    }
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "alpha");
    EXPECT_FALSE(picked->isOpen);
  }
}

TEST_F(DesktopGamesServicesTest, ALockedDatabaseIsWaitedForInTheBackground) {
  testsupport::LogCapture log;
  {  // a database with its table, as an earlier run left it
    DesktopGamesServices earlier(Options());
    SignIn(earlier);
    ASSERT_TRUE(Open(earlier, "traindb"));
  }
  auto holder = std::make_unique<SqliteDb>((dir / "cloud.db").string());
  holder->Exec("PRAGMA locking_mode = EXCLUSIVE");
  holder->Exec("BEGIN EXCLUSIVE");
  holder->Exec("CREATE TABLE held (x)");

  DesktopGamesServices games(Options());
  SignIn(games);
  std::optional<SavedGame> opened;
  // Sent without the Open helper, whose Frame would first wait for the background work that the
  // lock is holding up.
  games.OpenSave("traindb", SaveSource::Network, ConflictStrategy::PreferStored,
                 [&](SaveRequestStatus, std::optional<SavedGame> g) { opened = g; });
  ASSERT_TRUE(log.WaitFor("is locked by another program"));
  EXPECT_NE(log.LinesWith("is locked")[0].find((dir / "cloud.db").string()), std::string::npos);
  // Steps the clock and pumps by hand, because Frame's AwaitWork would block on the pending open.
  for (int i = 0; i < 3; ++i) {  // the frames go on, unanswered
    engine::Time::time += 0.125;
    engine::Time::frameCount += 1;
    MainThreadQueue::Pump();
  }
  EXPECT_FALSE(opened);

  // Under the exclusive locking mode the end of a transaction does not release the file lock;
  // closing the connection does, so both steps are needed before the open can go through.
  holder->Exec("ROLLBACK");
  holder.reset();
  Frame();
  ASSERT_TRUE(opened && opened->isOpen);
  EXPECT_EQ(Commit(games, *opened, "after the lock"), SaveRequestStatus::Success);
  EXPECT_EQ(Read(games, *opened), "after the lock");
}

TEST_F(DesktopGamesServicesTest, ACommitThatAReaderHoldsUpIsTriedAgainOnceTheReaderIsDone) {
  testsupport::LogCapture log;
  DesktopGamesServices games(Options());
  SignIn(games);
  auto game = Open(games, "traindb");
  ASSERT_TRUE(game);
  auto reader = std::make_unique<SqliteDb>((dir / "cloud.db").string());
  // BEGIN takes no lock by itself, but it makes the shared lock of the SELECT last until COMMIT
  // instead of ending with the statement.
  reader->Exec("BEGIN");
  reader->Exec("SELECT count(*) FROM saved_games");  // holds a shared lock until it ends

  std::optional<SaveRequestStatus> status;
  games.WriteSave(*game, {}, {'n', 'e', 'w'},
                  [&](SaveRequestStatus s, std::optional<SavedGame>) { status = s; });
  // Waiting for the message makes sure the write has met the lock before the reader lets go.
  ASSERT_TRUE(log.WaitFor("is locked by another program"));
  reader->Exec("COMMIT");
  reader.reset();
  Frame();
  EXPECT_EQ(status, SaveRequestStatus::Success);
  EXPECT_EQ(Read(games, *game), "new");
}

TEST_F(DesktopGamesServicesTest, ADamagedDatabaseIsKeptAsideAndAFreshOneStarted) {
  const fs::path path = dir / "cloud.db";
  auto truncated = [&] {
    {
      DesktopGamesServices games(Options());
      SignIn(games);
      for (int i = 0; i < 20; ++i) {
        auto game = Open(games, "save" + std::to_string(i));
        ASSERT_TRUE(game);
        Commit(games, *game, std::string(20000, 'a' + i % 26));
      }
    }
    // Twenty saves of 20000 bytes need over 400000, so most of the file is lost. SQLite page sizes
    // are powers of two from 512 up, so 6000 also cuts a page in the middle.
    fs::resize_file(path, 6000);
  };
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"not a database",
       [&] { std::ofstream(path, std::ios::binary) << "these are not the saves you want\n"; }},
      {"a truncated database", truncated},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    // Both cases share the folder; without this the file kept aside in the first would be counted
    // in the second.
    fs::remove_all(dir);
    fs::create_directories(dir);
    damage();
    const auto damagedSize = fs::file_size(path);
    // Made after the damage, so that lines logged while the truncated file was being built are not
    // counted.
    testsupport::LogCapture log;
    DesktopGamesServices games(Options());
    SignIn(games);
    // Starts with one entry, so an empty list proves that the callback ran.
    std::vector<SavedGame> all{SavedGame{}};
    games.ListSaves(SaveSource::Network, [&](SaveRequestStatus, std::vector<SavedGame> g) { all = g; });
    Frame();
    EXPECT_TRUE(all.empty());
    auto game = Open(games, "traindb");
    ASSERT_TRUE(game);
    EXPECT_EQ(Commit(games, *game, "fresh"), SaveRequestStatus::Success);
    EXPECT_EQ(Read(games, *game), "fresh");

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with("cloud.db.unreadable-")) kept.push_back(entry.path());
    // One copy and one log line, although listing, opening, committing and reading all followed
    // the damage: it is handled once.
    ASSERT_EQ(kept.size(), 1u);
    // The equal size shows that the damaged file was not cut or rewritten when it was put aside.
    EXPECT_EQ(fs::file_size(kept[0]), damagedSize);
    const auto lines = log.LinesWith("cannot be read");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path.string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(kept[0].string()), std::string::npos) << lines[0];
  }
}

}  // namespace
