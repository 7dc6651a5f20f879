#pragma once
// Shared pieces of the content tests: temporary folders, file helpers, version file
// builders, an HTTP server on 127.0.0.1 whose answers a test can spoil per path, and a
// scene with a dispatcher and a LaunchManager driven by a real player.

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "content/ContentKeys.h"
#include "content/HttpClient.h"
#include "content/LaunchManager.h"
#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "formats/Md5.h"
#include "formats/VersionData.h"
#include "pack/SetSigner.h"

namespace contenttest {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmora-content-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string Md5Of(const std::string& bytes) {
  Velmora::Md5 md5;
  md5.Update(bytes);
  return md5.HexDigest();
}

// Every regular file under root (relative name → bytes), to compare a folder before and after.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  return files;
}

// A content set on disk: its version file and its folder of files (the manifest included).
struct SetFiles {
  std::vector<std::pair<std::string, std::string>> files;  // name → bytes, in listing order
};

inline std::string ResVersionText(int32_t resVersion, const SetFiles& set) {
  Velmora::ResVersionData record;
  record.resVersion = resVersion;
  for (const auto& [name, bytes] : set.files) record.files.Set(name, Md5Of(bytes));
  return record.ToText();
}

inline std::string ScriptVersionText(int32_t patchVersion, const SetFiles& set) {
  Velmora::ScriptVersionData record;
  record.patchVersion = patchVersion;
  for (const auto& [name, bytes] : set.files) record.files.Set(name, Md5Of(bytes));
  return record.ToText();
}

// Writes a content folder as the packer lays it out: res_version, script_version,
// Android/<files>, Script/<files>.
inline void WriteContent(const std::string& root, int32_t resVersion, const SetFiles& res,
                         int32_t patchVersion, const SetFiles& scripts) {
  WriteFile(root + "/res_version", ResVersionText(resVersion, res));
  WriteFile(root + "/script_version", ScriptVersionText(patchVersion, scripts));
  for (const auto& [name, bytes] : res.files) WriteFile(root + "/Android/" + name, bytes);
  for (const auto& [name, bytes] : scripts.files) WriteFile(root + "/Script/" + name, bytes);
}

// Signs both sets of a content folder as `velmora pack ... --sign` does.
inline void SignContent(const std::string& root, const Velmora::SigningKey& key) {
  pack::SetSigner::Sign(root, "res_version", "Android", key);
  pack::SetSigner::Sign(root, "script_version", "Script", key);
}

// Trusts the keys for as long as it lives.
struct TrustedKeys {
  explicit TrustedKeys(std::vector<Velmora::SigningKey> keys) { Velmora::ContentKeys::Set(std::move(keys)); }
  ~TrustedKeys() { Velmora::ContentKeys::Set({}); }
};

// An HTTP server over a folder whose answer for a path a test may replace; it logs the
// paths asked for. Held and stalled answers wait until the test releases them (or 10 s).
// Stopping an httplib server waits out the keep-alive time of idle connections, so test
// suites share one server and point it at each test's folder.
class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestServer() {
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(1);
    server_.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      Handler handler;
      std::string root;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.path);
        remotePorts_.push_back(request.remote_port);
        // Taken with the log entry: a Release() after WaitForRequest() always frees this answer.
        requestGeneration_ = generation_;
        if (auto it = overrides_.find(request.path); it != overrides_.end()) handler = it->second;
        root = root_;
      }
      if (handler) return handler(request, response);
      std::string path = root + request.path;
      if (!fs::is_regular_file(path)) {
        response.status = 404;
        return;
      }
      response.set_content(ReadFile(path), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    Release();
    server_.stop();
    thread_.join();
  }

  // Serves `root` from now on, with no overrides and an empty request log.
  void Reset(std::string root) {
    Release();
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
    overrides_.clear();
    requests_.clear();
    remotePorts_.clear();
  }

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void Override(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    overrides_[path] = std::move(handler);
  }
  void ClearOverrides() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<int> RemotePorts() {
    std::lock_guard lock(mutex_);
    return remotePorts_;
  }
  // Waits until a request for the path has arrived; false after 10 s.
  bool WaitForRequest(const std::string& path) {
    for (int i = 0; i < 10000; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (std::find(requests_.begin(), requests_.end(), path) != requests_.end()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    remotePorts_.clear();
  }

  // Answers.
  static Handler Status(int status) {
    return [status](const httplib::Request&, httplib::Response& response) { response.status = status; };
  }
  static Handler Body(std::string bytes) {
    return [bytes](const httplib::Request&, httplib::Response& response) {
      response.set_content(bytes, "application/octet-stream");
    };
  }
  // Announces all of `bytes` but sends only the first half, then closes.
  static Handler Truncated(std::string bytes) {
    return [bytes](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(bytes.size(), "application/octet-stream",
                                    [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;
                                      sink.write(bytes.data(), bytes.size() / 2);
                                      return true;
                                    });
    };
  }
  // Sends no length and ends the body with the chunked encoding.
  static Handler Chunked(std::string bytes) {
    return [bytes](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream",
                                            [bytes](size_t, httplib::DataSink& sink) {
                                              sink.write(bytes.data(), bytes.size());
                                              sink.done();
                                              return true;
                                            });
    };
  }
  // Sends half of the body, then nothing until released.
  Handler Stalled(std::string bytes) {
    return [this, bytes](const httplib::Request&, httplib::Response& response) {
      uint64_t generation = Generation();
      response.set_content_provider(
          bytes.size(), "application/octet-stream",
          [this, bytes, generation](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) {
              sink.write(bytes.data(), bytes.size() / 2);
              return true;
            }
            WaitForRelease(generation);
            return false;
          });
    };
  }
  // Sends nothing at all, not even the status line, until released.
  Handler Silent() {
    return [this](const httplib::Request&, httplib::Response& response) {
      WaitForRelease(Generation());
      response.status = 500;
    };
  }
  // Holds the answer until released, then sends it in full.
  Handler Held(std::string bytes) {
    return [this, bytes](const httplib::Request&, httplib::Response& response) {
      WaitForRelease(Generation());
      response.set_content(bytes, "application/octet-stream");
    };
  }
  // Lets every answer held so far go.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    releasedCv_.notify_all();
  }

 private:
  // The release generation when the request now being answered (on this thread) was logged.
  static uint64_t Generation() { return requestGeneration_; }
  void WaitForRelease(uint64_t generation) {
    std::unique_lock lock(mutex_);
    releasedCv_.wait_for(lock, std::chrono::seconds(10), [&] { return generation_ != generation; });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable releasedCv_;
  uint64_t generation_ = 0;
  static inline thread_local uint64_t requestGeneration_ = 0;
  std::string root_;
  std::map<std::string, Handler> overrides_;
  std::vector<std::string> requests_;
  std::vector<int> remotePorts_;
};

// The server of a test suite.
inline TestServer& SharedServer() {
  static TestServer* server = new TestServer();  // ends with the test program
  return *server;
}

// Statuses one callback received, in order.
struct Statuses {
  std::vector<std::string> seen;
  Velmora::LaunchManager::StatusCallback Callback() {
    return [this](const std::string& status) { seen.push_back(status); };
  }
  bool Has(const std::string& status) const {
    return std::find(seen.begin(), seen.end(), status) != seen.end();
  }
};

// A fresh world with a dispatcher and a LaunchManager over the given folders, stepped by a
// real player (unpaced unless the settings say otherwise). Destroying it is what a process end is
// to the component.
class Game {
 public:
  Game(const std::string& packaged, const std::string& persistent, engine::Player::Settings settings = {})
      : player_(settings) {
    engine::World::Get().Reset();
    engine::Application::SetFolders({packaged, persistent, packaged});
    auto object = engine::SceneObject::Create("Main");
    object->AddComponent<engine::Dispatcher>();
    launch_ = object->AddComponent<Velmora::LaunchManager>();
    player_.Step();
  }
  ~Game() { engine::World::Get().Reset(); }

  Velmora::LaunchManager& Launch() { return *launch_; }
  engine::Player& Player() { return player_; }

  // Steps frames until the predicate holds; false after the time limit.
  bool StepUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      player_.Step();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
  }
  void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) player_.Step();
  }

 private:
  engine::Player player_;
  Velmora::LaunchManager* launch_ = nullptr;
};

// Shortens the stall timeout for one test.
struct StallTimeout {
  explicit StallTimeout(std::chrono::milliseconds timeout)
      : saved(Velmora::HttpClient::Get().StallTimeout()) {
    Velmora::HttpClient::Get().SetStallTimeout(timeout);
  }
  ~StallTimeout() { Velmora::HttpClient::Get().SetStallTimeout(saved); }
  std::chrono::milliseconds saved;
};

inline const std::string kUpdateFailed = "Update Failed\xEF\xBC\x9A";
inline const std::string kDownloading = "Downloading\xEF\xBC\x9A";

}  // namespace contenttest
