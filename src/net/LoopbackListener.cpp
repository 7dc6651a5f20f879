// Net::LoopbackListener: bind, accept loop, shutdown.

#include "net/LoopbackListener.h"

#include <stdexcept>

#include <fmt/format.h>

namespace Net {

// Opening, binding and listening all happen in the acceptor's constructor, so one catch covers a
// bad address and a port already in use.
LoopbackListener::LoopbackListener(const std::string& host, uint16_t port, Accept accept)
    : context_(std::make_unique<asio::io_context>()), accept_(std::move(accept)), host_(host) {
  try {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(host), port);
    acceptor_ = std::make_unique<asio::ip::tcp::acceptor>(*context_, endpoint);
  } catch (const std::system_error& e) {
    throw std::runtime_error(fmt::format("cannot listen on {0}:{1}: {2}", host, port, e.code().message()));
  }
  // Port 0 lets the system pick a free port, so the number is read back from the bound socket.
  port_ = acceptor_->local_endpoint().port();
  // The first accept is queued before the thread starts, because run() returns at once when the
  // context has no work.
  AcceptNext();
  thread_ = std::jthread([this] { context_->run(); });
}

LoopbackListener::~LoopbackListener() {
  Stop();
}

std::string LoopbackListener::Address() const {
  return fmt::format("{0}:{1}", host_, port_);
}

void LoopbackListener::AcceptNext() {
  acceptor_->async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
    // An aborted accept ends the chain; another error skips that connection, uses up no number and
    // waits for the next.
    if (error == asio::error::operation_aborted) return;
    if (!error) accept_(std::move(socket), ++accepted_);
    AcceptNext();
  });
}

void LoopbackListener::Stop() {
  if (!context_) return;
  context_->stop();
  if (thread_.joinable()) thread_.join();
  // Destroying the context destroys the handlers still waiting, and with them the sessions and
  // their sockets.
  acceptor_.reset();
  // The context goes last because the acceptor refers to it. A null context_ also makes a second
  // Stop return early.
  context_.reset();
}

}  // namespace Net
