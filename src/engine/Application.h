#pragma once
// Process-wide facts the runner sets before the first frame: the three content folders,
// the screen, network reachability, and the quit request the frame loop watches.

#include <atomic>
#include <string>

namespace engine {

enum class NetworkReachability { NotReachable = 0, ViaCarrier = 1, ViaLocalArea = 2 };

class Application {
 public:
  struct Folders {
    std::string packagedContent;  // read-only content shipped with the app
    std::string persistentData;   // writable, survives restarts
    std::string appData;          // the app's own installed data
  };

  static void SetFolders(Folders folders);
  static const std::string& PackagedContentPath();
  static const std::string& PersistentDataPath();
  static const std::string& AppDataPath();

  static NetworkReachability InternetReachability();
  static void SetInternetReachability(NetworkReachability reachability);

  // Asks the frame loop to end after the current frame; safe from any thread.
  static void Quit();
  static bool QuitRequested();
  static void ResetQuit();

  // Settings the runner hands the scripts by name (server addresses); empty when unset.
  static void SetSetting(const std::string& name, std::string value);
  static std::string Setting(const std::string& name);

  // A failure the app cannot run past (a start step that threw). The frame loop stops after
  // the frame and the runner exits with an error.
  static void Fail(std::string message);
  static std::string Failure();
  static bool Failed();
};

class Screen {
 public:
  static inline int width = 1280;
  static inline int height = 720;
  // Seconds of inactivity before the screen sleeps; -1 means never.
  static inline int sleepTimeout = -2;
};

}  // namespace engine
