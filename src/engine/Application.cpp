/*
 * Holds the process-wide state behind Application's static methods. Quit and failure flags are
 * atomics that can be polled without a lock, while the failure text needs its mutex. Folders and
 * settings have no lock.
 */
#include "engine/Application.h"

#include <map>
#include <mutex>

namespace engine {
namespace {
Application::Folders& folders() {
  // Built on first use, so it is ready even for a call made during static initialisation.
  static Application::Folders instance;
  return instance;
}
std::atomic<NetworkReachability> reachability{NetworkReachability::ViaLocalArea};
std::atomic<bool> quitRequested{false};
std::atomic<bool> failed{false};
std::mutex failureMutex;
std::string failure;
std::map<std::string, std::string> settings;  // main thread only
}  // namespace

void Application::SetFolders(Folders f) {
  folders() = std::move(f);
}
const std::string& Application::PackagedContentPath() {
  return folders().packagedContent;
}
const std::string& Application::PersistentDataPath() {
  return folders().persistentData;
}
const std::string& Application::AppDataPath() {
  return folders().appData;
}

NetworkReachability Application::InternetReachability() {
  return reachability;
}
void Application::SetInternetReachability(NetworkReachability r) {
  reachability = r;
}

void Application::Quit() {
  quitRequested = true;
}
bool Application::QuitRequested() {
  return quitRequested;
}
void Application::ResetQuit() {
  quitRequested = false;
  // Clears the failure as well as the quit request, with flag and text changed under one lock so
  // that Fail can't interleave.
  std::lock_guard lock(failureMutex);
  failed = false;
  failure.clear();
}

void Application::SetSetting(const std::string& name, std::string value) {
  settings[name] = std::move(value);
}

std::string Application::Setting(const std::string& name) {
  auto it = settings.find(name);
  // Uses find because operator[] would insert an empty entry for an unknown name.
  return it == settings.end() ? std::string() : it->second;
}

void Application::Fail(std::string message) {
  std::lock_guard lock(failureMutex);
  // The first failure wins: after "A" then "B", Failure() still returns "A".
  if (!failed) failure = std::move(message);
  failed = true;
}

std::string Application::Failure() {
  std::lock_guard lock(failureMutex);
  return failure;
}

bool Application::Failed() {
  return failed;
}

}  // namespace engine
