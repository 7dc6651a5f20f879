#pragma once
// The games services for one purpose: a cloud copy of the player's save text. Signs the
// player in, learns whether the account has cloud saves, opens the saved game of the
// configured name ("traindb"), writes the save text into it and reads it back, shows the
// saved-game picker, and restarts the app. The scripts drive every step.

#include <functional>
#include <optional>
#include <string>

#include "common/Singleton.h"
#include "sdk/GamesServices.h"

using ReadGameDataCallback = std::function<void(std::string)>;

class GooglePlayGameServicePlugins : public SingletonMono<GooglePlayGameServicePlugins> {
 public:
  std::string mSavedGameFilename = "traindb";
  std::string mUserName;
  bool hasData = false;

  void SignIn();
  void ShowSavedGameUI();
  void OpenSavedGame();
  void SaveGame(const std::string& content);
  void ReadGame(ReadGameDataCallback callback);
  void Restart();

  const std::optional<sdk::SavedGame>& CurrentSavedGame() const { return mCurrentSavedGame; }

 protected:
  void OnWake() override;
  void OnFrame() override;

 private:
  void ProcessAuthentication(sdk::SignInResult status);
  void DoFetchAll();

  std::optional<sdk::SavedGame> mCurrentSavedGame;
  ReadGameDataCallback readCallback;
};
