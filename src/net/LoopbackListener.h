#pragma once
// Net::LoopbackListener: the accepting half of the development servers. It binds a TCP
// address, runs an io_context on one thread of its own and hands every accepted connection,
// numbered from 1, to the server's session code on that thread. Stop ends the thread and
// closes every connection the sessions still hold.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace Net {

class LoopbackListener {
 public:
  using Accept = std::function<void(asio::ip::tcp::socket socket, int number)>;

  // Throws std::runtime_error naming the address when it cannot be bound.
  LoopbackListener(const std::string& host, uint16_t port, Accept accept);
  ~LoopbackListener();

  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t Port() const { return port_; }
  std::string Address() const;
  void Stop();

 private:
  void AcceptNext();

  std::unique_ptr<asio::io_context> context_;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
  Accept accept_;
  std::string host_;
  uint16_t port_ = 0;
  int accepted_ = 0;
  std::jthread thread_;
};

}  // namespace Net
