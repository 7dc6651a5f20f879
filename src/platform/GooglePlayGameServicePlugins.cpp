/*
 * Signs the player in and keeps one cloud save at hand through the asynchronous games service. A
 * successful sign-in stores the player's name, then starts the listing of saves and the opening of
 * the configured one. Their answers fill hasData and mCurrentSavedGame, and SaveGame and ReadGame
 * do no transfer until an open save is held. Callbacks that touch the component are wrapped in
 * WhileAlive, so an answer that comes after its destruction is dropped.
 */
#include "platform/GooglePlayGameServicePlugins.h"

#include "common/Log.h"
#include "platform/ScriptInstance.h"
#include "platform/WhileAlive.h"
#include "sdk/AppRestart.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/Services.h"

using sdk::SavedGame;
using sdk::SaveRequestStatus;

void GooglePlayGameServicePlugins::OnWake() {
  SingletonMono<GooglePlayGameServicePlugins>::OnWake();
  ScriptInstance<GooglePlayGameServicePlugins>::Set(this);
}

// The queue is shared with GooglePlaySDK, which pumps it from its own OnFrame too.
void GooglePlayGameServicePlugins::OnFrame() {
  sdk::MainThreadQueue::Pump();
}

void GooglePlayGameServicePlugins::SignIn() {
  auto& games = sdk::Services::Games();
  games.Activate(true);
  games.Authenticate(WhileAlive(this, [this](sdk::SignInResult status) { ProcessAuthentication(status); }));
}

// A failed sign-in is only logged: the name, hasData and the held save keep their earlier values.
void GooglePlayGameServicePlugins::ProcessAuthentication(sdk::SignInResult status) {
  if (status != sdk::SignInResult::Success) {
    GM::Log::d("GooglePlayGameServicePlugins:" + std::string(sdk::SignInResultName(status)));
    return;
  }
  mUserName = sdk::Services::Games().PlayerName();
  DoFetchAll();
  OpenSavedGame();
}

void GooglePlayGameServicePlugins::DoFetchAll() {
  sdk::Services::Games().ListSaves(sdk::SaveSource::Network,
                                   WhileAlive(this, [this](SaveRequestStatus, std::vector<SavedGame> games) {
                                     // Decided by the list alone; until the answer comes, hasData
                                     // keeps its earlier value.
                                     hasData = !games.empty();
                                   }));
}

void GooglePlayGameServicePlugins::OpenSavedGame() {
  sdk::Services::Games().OpenSave(mSavedGameFilename, sdk::SaveSource::Network,
                                  sdk::ConflictStrategy::PreferStored,
                                  WhileAlive(this, [this](SaveRequestStatus, std::optional<SavedGame> game) {
                                    // An answer without a game leaves the save already held in
                                    // place.
                                    if (game) mCurrentSavedGame = std::move(game);
                                  }));
}

void GooglePlayGameServicePlugins::ShowSavedGameUI() {
  sdk::Services::Games().PickSave("Saved Game UI", 10, false, false,
                                  WhileAlive(this, [this](SaveRequestStatus, std::optional<SavedGame> game) {
                                    if (game) mCurrentSavedGame = std::move(game);
                                  }));
}

void GooglePlayGameServicePlugins::SaveGame(const std::string& content) {
  if (!mCurrentSavedGame || !mCurrentSavedGame->isOpen) {
    GM::Log::d("No opened saved game selected.");
    return;
  }
  // The text goes out as a byte copy, so the caller's string need not outlive the call. The
  // callback uses nothing of the component and so needs no WhileAlive.
  sdk::Services::Games().WriteSave(
      *mCurrentSavedGame, sdk::SaveMetadataChange{}, std::vector<uint8_t>(content.begin(), content.end()),
      [](SaveRequestStatus status, std::optional<SavedGame>) {
        GM::Log::d("Write status was: " + std::string(sdk::RequestStatusName(status)));
      });
}

void GooglePlayGameServicePlugins::ReadGame(ReadGameDataCallback callback) {
  // Replaced before the check below, so even a call that finds no open save redirects a read still
  // under way to the new receiver.
  readCallback = std::move(callback);
  if (!mCurrentSavedGame || !mCurrentSavedGame->isOpen) {
    GM::Log::d("No opened saved game selected.");
    return;
  }
  sdk::Services::Games().ReadSave(
      *mCurrentSavedGame,
      WhileAlive(this, [this](SaveRequestStatus, std::optional<std::vector<uint8_t>> bytes) {
        // An empty saved game (a new one, or one saved empty) is a result: its text is empty.
        if (!bytes) return;
        // The receiver set when the answer comes, so a later ReadGame takes this text.
        if (readCallback) readCallback(std::string(bytes->begin(), bytes->end()));
      }));
}

void GooglePlayGameServicePlugins::Restart() {
  sdk::AppRestart::Request();
}
