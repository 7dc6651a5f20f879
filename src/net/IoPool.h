#pragma once
// Net::IoPool: the process's I/O completion threads. Asynchronous connects, name lookups and
// the login handshake's reads and writes complete on these threads; two of them are enough for
// a client. Also the address lookup both clients share, which never blocks its caller.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace Net {

class IoPool {
 public:
  // Never destroyed: objects released while the process ends (a Lua state closed by a static
  // destructor disposes its network manager) still complete their work on it.
  static IoPool& Instance();
  asio::io_context& Context() { return context_; }

  IoPool(const IoPool&) = delete;
  IoPool& operator=(const IoPool&) = delete;

 private:
  IoPool();

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

using Resolved = std::function<void(std::error_code, asio::ip::tcp::endpoint)>;
// Cancels a lookup in flight: its completion then reports operation_aborted, or never comes.
using CancelLookup = std::function<void()>;
// Looks up the IPv4 endpoints of a host name and a service, calling `done` once on any thread.
using ResolveStep =
    std::function<CancelLookup(const std::string& host, const std::string& service, Resolved done)>;

// The IPv4 endpoint of a host and a port. A dotted address (or a bad port) completes at once on
// the calling thread; a name goes through the resolve step, asio's resolver on the pool.
CancelLookup ResolveIPv4(const std::string& host, int32_t port, Resolved done);
// Waits for ResolveIPv4 on the calling thread; a stop request abandons the lookup at once, with
// operation_aborted.
asio::ip::tcp::endpoint ResolveIPv4(const std::string& host, int32_t port, std::stop_token stop,
                                    std::error_code& error);
// Replaces the name lookup; an empty step restores asio's resolver. Tests use it to stand in
// for a slow or failing name server.
void SetResolveStep(ResolveStep step);

}  // namespace Net
