// The cloud-save stand-in over its SQLite file: sign-in outcomes, open creating the saved
// game, commit and read, the picker, and saves surviving a new process on the same file.

#include "sdk/DesktopGamesServices.h"

#include "SdkTestSupport.h"
#include "sdk/Sqlite.h"

using namespace sdk;

namespace {

class DesktopGamesServicesTest : public sdktest::SdkTest {
 protected:
  DesktopGamesServices::Options Options(SignInResult signIn = SignInResult::Success, bool pickFirst = true) {
    return {(dir / "cloud.db").string(), signIn, "Tester", pickFirst};
  }
  void SignIn(DesktopGamesServices& games) {
    std::optional<SignInResult> status;
    games.Authenticate([&](SignInResult s) { status = s; });
    Frame();
    ASSERT_EQ(status, SignInResult::Success);
  }
  std::optional<SavedGame> Open(DesktopGamesServices& games, const std::string& name) {
    std::optional<SavedGame> opened;
    games.OpenSave(name, SaveSource::Network, ConflictStrategy::PreferStored,
                   [&](SaveRequestStatus, std::optional<SavedGame> g) { opened = g; });
    Frame();
    return opened;
  }
  SaveRequestStatus Commit(DesktopGamesServices& games, const SavedGame& game, const std::string& text) {
    SaveRequestStatus status = SaveRequestStatus::InternalError;
    games.WriteSave(game, {}, std::vector<uint8_t>(text.begin(), text.end()),
                    [&](SaveRequestStatus s, std::optional<SavedGame>) { status = s; });
    Frame();
    return status;
  }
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
    EXPECT_FALSE(status) << "answered in the frame of the request";
    Frame();
    EXPECT_EQ(status, outcome);
    EXPECT_EQ(games.PlayerName(), outcome == SignInResult::Success ? "Tester" : "");
    EXPECT_EQ(Open(games, "traindb").has_value(), outcome == SignInResult::Success);
  }
}

TEST_F(DesktopGamesServicesTest, ASaveSurvivesAFreshStartOnTheSameDatabase) {
  {
    DesktopGamesServices games(Options());
    SignIn(games);
    auto game = Open(games, "traindb");
    ASSERT_TRUE(game && game->isOpen && game->name == "traindb");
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
  auto length = db.Prepare("SELECT length(data), typeof(data) FROM saved_games WHERE name = 'traindb'");
  ASSERT_TRUE(length.Step());
  EXPECT_EQ(length.Integer(0), 0);
  EXPECT_EQ(length.Text(1), "blob");
  EXPECT_EQ(Read(games, *game), "");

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
  other.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON saved_games BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  std::optional<SaveRequestStatus> status;
  games.WriteSave(*game, {}, {'x'}, [&](SaveRequestStatus s, std::optional<SavedGame>) { status = s; });
  Frame();
  EXPECT_EQ(status, SaveRequestStatus::InternalError);
  EXPECT_EQ(Read(games, *game), "before");
  other.Exec("DROP TRIGGER refuse");
  EXPECT_EQ(Commit(games, *game, "after"), SaveRequestStatus::Success);
  EXPECT_EQ(Read(games, *game), "after");
}

TEST_F(DesktopGamesServicesTest, ThePickerOffersTheFirstSavedGameUnopenedOrNone) {
  for (bool pickFirst : {true, false}) {
    DesktopGamesServices games(Options(SignInResult::Success, pickFirst));
    SignIn(games);
    Open(games, "zeta");
    Open(games, "alpha");
    std::optional<SavedGame> picked;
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

}  // namespace
