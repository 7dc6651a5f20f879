// Cloud saves through GooglePlayGameServicePlugins on the real frame loop with the SQLite
// stand-in: sign-in, fetch and open side by side, save and read with their log lines, the
// picker, the receiver replaced by a second read, and restart.

#include "platform/GooglePlayGameServicePlugins.h"

#include "PlatformTestSupport.h"
#include "sdk/AppRestart.h"
#include "sdk/DesktopGamesServices.h"
#include "sdk/Sqlite.h"

using namespace platformtest;
using sdk::SignInResult;

namespace {

class GooglePlayGameServicePluginsTest : public PlatformTest {
 protected:
  // Each call builds a new service on the same cloud.db, so cloud contents carry over within a
  // test while sign-in state and the component start afresh. It replaces `object`, so do not use a
  // reference from an earlier call afterwards.
  GooglePlayGameServicePlugins& Wake(SignInResult signIn = SignInResult::Success, bool pickFirst = true) {
    sdk::Services::SetGames(std::make_shared<sdk::DesktopGamesServices>(
        sdk::DesktopGamesServices::Options{(dir / "cloud.db").string(), signIn, "Rail Fan", pickFirst}));
    object = engine::SceneObject::Create("GooglePlayGameServicePlugins");
    return *object->AddComponent<GooglePlayGameServicePlugins>();
  }
  // Signs in and steps until the open has answered.
  void SignedIn(GooglePlayGameServicePlugins& plugins) {
    // ASSERT_TRUE returns from this helper only; the calling test goes on after a failure, so
    // later errors there may just follow from this one.
    plugins.SignIn();
    Steps(3);
    ASSERT_TRUE(plugins.CurrentSavedGame() && plugins.CurrentSavedGame()->isOpen);
  }
  // A fresh component and stand-in on the same cloud, as after a restart of the app.
  GooglePlayGameServicePlugins& Restarted() {
    engine::World::Get().Reset();
    sdk::Services::Reset();
    return Wake();
  }
  // Reads the database directly, past the service. SIZE_MAX stands for a missing row, so 0 can
  // only mean a row that exists and holds no bytes.
  size_t StoredBytes(const std::string& name) {
    sdk::SqliteDb db((dir / "cloud.db").string());
    auto select = db.Prepare("SELECT length(data) FROM saved_games WHERE name = ?1");
    select.Bind(1, name);
    return select.Step() ? static_cast<size_t>(select.Integer(0)) : SIZE_MAX;
  }

  std::shared_ptr<engine::SceneObject> object;
};

TEST_F(GooglePlayGameServicePluginsTest, SignInWithoutCloudSavesStillOpensTheConfiguredName) {
  auto& plugins = Wake();
  EXPECT_EQ(GooglePlayGameServicePlugins::Instance(), &plugins);
  // Must be set before the sign-in, which opens the saved game by this name.
  plugins.mSavedGameFilename = "slot2";
  SignedIn(plugins);
  EXPECT_EQ(plugins.mUserName, "Rail Fan");
  EXPECT_FALSE(plugins.hasData);
  EXPECT_EQ(plugins.CurrentSavedGame()->name, "slot2");

  auto& again = Restarted();
  SignedIn(again);
  // Nothing was written in the first run: opening "slot2" was enough to create a cloud save. The
  // fresh component no longer has the name set above and opens its default, "traindb".
  EXPECT_TRUE(again.hasData) << "the account now has a cloud save";
  EXPECT_EQ(again.CurrentSavedGame()->name, "traindb");
}

TEST_F(GooglePlayGameServicePluginsTest, AFailedSignInLogsItsStatusAndChangesNothing) {
  const std::pair<SignInResult, const char*> cases[] = {
      {SignInResult::InternalError, "GooglePlayGameServicePlugins:InternalError"},
      {SignInResult::Canceled, "GooglePlayGameServicePlugins:Canceled"}};
  for (const auto& [status, line] : cases) {
    log.Clear();
    auto& plugins = Wake(status);
    plugins.SignIn();
    Steps(3);
    // The whole list is compared, so a second line with this prefix would fail too. Clearing the
    // log on each pass keeps the first status out of the second check.
    EXPECT_EQ(log.LinesWith("GooglePlayGameServicePlugins:"), std::vector<std::string>{line});
    EXPECT_TRUE(plugins.mUserName.empty());
    EXPECT_FALSE(plugins.CurrentSavedGame());
  }
}

TEST_F(GooglePlayGameServicePluginsTest, SaveAndReadNeedAnOpenSavedGame) {
  auto& plugins = Wake();
  bool called = false;
  plugins.SaveGame("text");
  plugins.ReadGame([&](std::string) { called = true; });
  Steps(2);
  // One line comes from the save and one from the read; both are refused because no sign-in has
  // opened a game.
  EXPECT_EQ(log.LinesWith("No opened saved game selected.").size(), 2u);
  EXPECT_FALSE(called);
}

TEST_F(GooglePlayGameServicePluginsTest, ASavedTextIsReadBackAfterARestart) {
  auto& plugins = Wake();
  SignedIn(plugins);
  // The escapes are two three-byte UTF-8 characters, so the round trip also shows that text
  // outside ASCII comes back byte for byte.
  plugins.SaveGame("coins=120;\xe5\x88\x97\xe8\xbd\xa6");
  Steps(2);
  EXPECT_EQ(log.LinesWith("Write status was: "), std::vector<std::string>{"Write status was: Success"});

  auto& again = Restarted();
  SignedIn(again);
  std::vector<std::string> read;
  again.ReadGame([&](std::string text) { read.push_back(text); });
  Steps(2);
  EXPECT_EQ(read, std::vector<std::string>{"coins=120;\xe5\x88\x97\xe8\xbd\xa6"});
}

TEST_F(GooglePlayGameServicePluginsTest, AnEmptySaveCommitsZeroBytesAndReadsBackAsTheEmptyText) {
  auto& plugins = Wake();
  SignedIn(plugins);
  std::vector<std::string> read;
  plugins.ReadGame([&](std::string text) { read.push_back(text); });  // newly made: nothing saved yet
  Steps(2);
  EXPECT_EQ(read, (std::vector<std::string>{""}));
  plugins.SaveGame("something");
  Steps(2);
  plugins.SaveGame("");
  Steps(2);
  EXPECT_EQ(StoredBytes("traindb"), 0u);
  EXPECT_EQ(log.LinesWith("Write status was: Success").size(), 2u);
  plugins.ReadGame([&](std::string text) { read.push_back(text); });
  Steps(2);
  EXPECT_EQ(read, (std::vector<std::string>{"", ""}));
}

TEST_F(GooglePlayGameServicePluginsTest, ASecondReadReplacesTheReceiverOfTheFirst) {
  auto& plugins = Wake();
  SignedIn(plugins);
  plugins.SaveGame("saved");
  Steps(2);
  std::vector<std::string> first, second;
  plugins.ReadGame([&](std::string text) { first.push_back(text); });
  // Starts before any frame has delivered the first answer. There is one place for the receiver,
  // so both reads complete into the second one, which hears "saved" twice.
  plugins.ReadGame([&](std::string text) { second.push_back(text); });
  Steps(2);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, (std::vector<std::string>{"saved", "saved"}));
}

TEST_F(GooglePlayGameServicePluginsTest, ThePickersChoiceReplacesTheOpenGameButIsNotOpen) {
  // With false the picker returns no choice, the open game stays and the save succeeds. With true
  // the chosen entry takes its place without being open, so the same save is refused. The open in
  // SignedIn ensures that there is an entry to pick.
  for (bool pickFirst : {false, true}) {
    log.Clear();
    auto& plugins = Wake(SignInResult::Success, pickFirst);
    SignedIn(plugins);
    plugins.ShowSavedGameUI();
    Steps(2);
    plugins.SaveGame("after the picker");
    Steps(2);
    EXPECT_EQ(log.LinesWith("No opened saved game selected.").size(), pickFirst ? 1u : 0u) << pickFirst;
    EXPECT_EQ(log.LinesWith("Write status was: Success").size(), pickFirst ? 0u : 1u) << pickFirst;
  }
}

TEST_F(GooglePlayGameServicePluginsTest, RestartAsksTheLoopToEndForARelaunch) {
  auto& plugins = Wake();
  // argv has the shape main receives: writable strings and a null pointer at the end.
  char program[] = "velmora";
  char* argv[] = {program, nullptr};
  sdk::AppRestart::SetCommandLine(1, argv);
  // The quit request is state of the whole process. Clearing it first proves that Restart sets it,
  // and clearing it again at the end keeps it from reaching later tests.
  engine::Application::ResetQuit();
  plugins.Restart();
  EXPECT_TRUE(engine::Application::QuitRequested());
  EXPECT_TRUE(sdk::AppRestart::Requested());
  engine::Application::ResetQuit();
}

}  // namespace
