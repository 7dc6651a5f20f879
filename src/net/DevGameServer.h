#pragma once
// Net::DevGameServer: a development game server on loopback. It reads frames of a 2-byte
// big-endian payload length followed by the payload and echoes each one back unchanged, in
// order. It logs each connection and frame and runs on a thread of its own until stopped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Net {

class DevGameServer {
 public:
  using LogLine = std::function<void(const std::string&)>;

  struct Settings {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: the system picks one
  };

  // Listens at once; throws std::runtime_error when the address cannot be bound.
  DevGameServer(Settings settings, LogLine log);
  ~DevGameServer();

  DevGameServer(const DevGameServer&) = delete;
  DevGameServer& operator=(const DevGameServer&) = delete;

  uint16_t Port() const;
  std::string Address() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace Net
