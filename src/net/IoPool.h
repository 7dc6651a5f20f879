#pragma once
// Net::IoPool: the process's I/O completion threads. Asynchronous connects and the login
// handshake's reads and writes complete on these threads; two of them are enough for a client.
// Also the address lookup both clients share.

#include <thread>
#include <vector>

#include <cstdint>
#include <string>
#include <system_error>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace Net {

class IoPool {
 public:
  static IoPool& Instance();
  asio::io_context& Context() { return context_; }

  IoPool(const IoPool&) = delete;
  IoPool& operator=(const IoPool&) = delete;

 private:
  IoPool();
  ~IoPool();

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::jthread> threads_;
};

// The IPv4 endpoint of a host (a dotted address or a name, looked up on the calling thread)
// and a port; `error` is set when there is none.
asio::ip::tcp::endpoint ResolveIPv4(const std::string& host, int32_t port, std::error_code& error);

}  // namespace Net
