#pragma once
// A development content server: answers GET (and HEAD) on 127.0.0.1 with the files of one
// folder, "/res_version" → <root>/res_version, "/Android/a.bundle" → <root>/Android/a.bundle.
// A path that could leave the folder is refused with 403, a missing file is 404, any other
// method 405. Serves on its own threads from construction until Stop() or destruction.
// Refuses a port that another socket already listens on.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Velmora {

class DevContentServer {
 public:
  // Port 0 lets the system pick one. Throws std::invalid_argument when root is not a folder
  // and std::runtime_error when the port cannot be bound.
  explicit DevContentServer(std::string root, uint16_t port = 0);
  ~DevContentServer();
  DevContentServer(const DevContentServer&) = delete;
  DevContentServer& operator=(const DevContentServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT", the base address the scripts pass to CheckUpdate.
  std::string Address() const;
  // Ends serving at once: open connections are closed, idle or not.
  void Stop();

 private:
  class Server;

  std::string root_;
  uint16_t port_ = 0;
  std::unique_ptr<Server> server_;
  std::jthread thread_;
};

}  // namespace Velmora
