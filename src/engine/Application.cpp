#include "engine/Application.h"

namespace engine {
namespace {
Application::Folders& folders() {
  static Application::Folders instance;
  return instance;
}
std::atomic<NetworkReachability> reachability{NetworkReachability::ViaLocalArea};
std::atomic<bool> quitRequested{false};
}  // namespace

void Application::SetFolders(Folders f) { folders() = std::move(f); }
const std::string& Application::PackagedContentPath() { return folders().packagedContent; }
const std::string& Application::PersistentDataPath() { return folders().persistentData; }
const std::string& Application::AppDataPath() { return folders().appData; }

NetworkReachability Application::InternetReachability() { return reachability; }
void Application::SetInternetReachability(NetworkReachability r) { reachability = r; }

void Application::Quit() { quitRequested = true; }
bool Application::QuitRequested() { return quitRequested; }
void Application::ResetQuit() { quitRequested = false; }

}  // namespace engine
