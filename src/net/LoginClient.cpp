// Net::LoginClient: connecting with a bounded wait, ordered state reports, disposal.

#include "net/LoginClient.h"

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>

#include "common/Log.h"
#include "net/IoPool.h"
#include "net/Protocol.h"

namespace Net {

LoginClient::LoginClient(StateChanged netManager, int32_t timeoutMSec)
    : _timeoutMSec(timeoutMSec),
      _netManager(std::move(netManager)),
      strand(asio::make_strand(IoPool::Instance().Context())) {}

LoginClient::~LoginClient() = default;

NetWorkState LoginClient::State() const {
  std::lock_guard lock(stateMutex);
  return _netWorkState;
}

void LoginClient::Enter(NetWorkState state, bool (*allowed)(NetWorkState)) {
  {
    std::lock_guard lock(stateMutex);
    if (allowed && !allowed(_netWorkState)) return;
    _netWorkState = state;
    reports.push_back(state);
    if (reporting) return;
    reporting = true;
  }
  // One thread at a time hands the queued states on, so the owner sees them in the order they
  // were entered even when two threads enter states at once.
  for (;;) {
    NetWorkState next;
    {
      std::lock_guard lock(stateMutex);
      if (reports.empty()) {
        reporting = false;
        return;
      }
      next = reports.front();
      reports.pop_front();
    }
    std::lock_guard lock(callbackMutex);
    if (_netManager && !_disposed) _netManager(next);
  }
}

void LoginClient::Connect(const std::string& host, int32_t port, const LoginAuthReq& req,
                          EventManager::LoginCallBack loginCallBack, std::stop_token stop) {
  {
    const NetWorkState state = State();
    if (state == NetWorkState::Connecting || state == NetWorkState::Connected) {
      GM::Log::d("LoginClient has connect action");
      return;
    }
  }
  _timeoutEvent.Reset();
  Enter(NetWorkState::Connecting);

  // The lookup counts against the connect wait: a slow name server ends in Timeout like a
  // slow login server.
  CancelLookup cancel = ResolveIPv4(
      host, port,
      [self = shared_from_this(), req, loginCallBack = std::move(loginCallBack)](
          std::error_code error, asio::ip::tcp::endpoint endpoint) mutable {
        asio::post(self->strand, [self, error, endpoint, req = std::move(req),
                                  loginCallBack = std::move(loginCallBack)]() mutable {
          if (self->_disposed) return;
          if (error) return self->OnConnected(error);
          if (!self->_eventManager)
            self->_eventManager =
                std::make_unique<EventManager>(std::move(req), std::move(loginCallBack), *self);
          if (!self->_socket) self->_socket = std::make_shared<asio::ip::tcp::socket>(self->strand);
          self->_socket->async_connect(endpoint, asio::bind_executor(self->strand, [self](std::error_code e) {
                                         self->OnConnected(e);
                                       }));
        });
      });
  // Kept for Dispose, unless it came first: then the lookup is cancelled here.
  bool disposed;
  {
    std::lock_guard lock(stateMutex);
    disposed = _disposed;
    if (!disposed) cancelLookup = std::move(cancel);
  }
  if (disposed && cancel) cancel();

  if (!_timeoutEvent.WaitFor(_timeoutMSec, stop) && !stop.stop_requested())
    Enter(NetWorkState::Timeout, [](NetWorkState s) { return s == NetWorkState::Connecting; });
}

void LoginClient::OnConnected(std::error_code error) {
  if (!_disposed) {
    if (!error) {
      // The proof and the token go out back to back; neither should wait for an acknowledgement.
      std::error_code ignored;
      _socket->set_option(asio::ip::tcp::no_delay(true), ignored);
      _protocol = std::make_unique<Protocol>(*this, _socket, strand, weak_from_this());
      // Reported before the first read begins, so that a connection lost at once is reported
      // after it.
      Enter(NetWorkState::Connected);
      _protocol->Start();
    } else {
      Enter(NetWorkState::Error, [](NetWorkState s) { return s != NetWorkState::Timeout; });
    }
  }
  _timeoutEvent.Set();
}

void LoginClient::Request(std::vector<uint8_t> packet) {
  asio::dispatch(strand, [self = shared_from_this(), packet = std::move(packet)]() mutable {
    if (self->_protocol) self->_protocol->Send(std::move(packet));
  });
}

void LoginClient::ProcessMessage(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(callbackMutex);
  if (_eventManager && !_disposed) _eventManager->InvokeCallBack(bytes);
}

void LoginClient::Disconnect() {
  _timeoutEvent.Set();
  if (!_disposed) Enter(NetWorkState::Disconnected);
}

void LoginClient::Dispose() {
  _timeoutEvent.Set();
  if (_disposed.exchange(true)) return;
  // A report or a result being delivered on another thread ends before Dispose returns; later
  // ones see the flag. The caller may be such a callback itself (the lock is recursive).
  { std::lock_guard lock(callbackMutex); }
  CancelLookup cancel;
  {
    std::lock_guard lock(stateMutex);
    cancel = std::move(cancelLookup);
  }
  if (cancel) cancel();
  // The connection is closed on its strand without waiting for it: nothing may hold up a
  // Dispose, whichever thread calls it and however far the process has shut down.
  if (strand.running_in_this_thread())
    DisposeOnStrand();
  else
    asio::post(strand, [self = shared_from_this()] { self->DisposeOnStrand(); });
}

void LoginClient::DisposeOnStrand() {
  if (_protocol) _protocol->Close();
  if (_socket) {
    std::error_code ignored;
    _socket->shutdown(asio::socket_base::shutdown_both, ignored);
    _socket->close(ignored);
    _socket.reset();
  }
  // The event manager may be the caller (a login callback that disposes): it goes once the
  // current handler is done.
  if (_eventManager) asio::post(strand, [manager = std::move(_eventManager)] {});
}

}  // namespace Net
