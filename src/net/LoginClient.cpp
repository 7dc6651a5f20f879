// Net::LoginClient: connecting with a bounded wait, ordered state reports, disposal.

#include "net/LoginClient.h"

#include <future>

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
    if (_netManager) _netManager(next);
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

  std::error_code error;
  const asio::ip::tcp::endpoint endpoint = ResolveIPv4(host, port, error);
  if (error) {
    // Nothing can be connected to: the attempt is over now rather than after the wait.
    Enter(NetWorkState::Error);
    return;
  }

  asio::post(strand, [self = shared_from_this(), endpoint, req,
                      loginCallBack = std::move(loginCallBack)]() mutable {
    if (self->_disposed) return;
    if (!self->_eventManager)
      self->_eventManager = std::make_unique<EventManager>(std::move(req), std::move(loginCallBack), *self);
    if (!self->_socket) self->_socket = std::make_shared<asio::ip::tcp::socket>(self->strand);
    self->_socket->async_connect(
        endpoint, asio::bind_executor(self->strand, [self](std::error_code e) { self->OnConnected(e); }));
  });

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
  if (_eventManager && !_disposed) _eventManager->InvokeCallBack(bytes);
}

void LoginClient::Disconnect() {
  _timeoutEvent.Set();
  if (!_disposed) Enter(NetWorkState::Disconnected);
}

void LoginClient::Dispose() {
  _timeoutEvent.Set();
  if (_disposed.exchange(true)) return;
  if (strand.running_in_this_thread()) {
    DisposeOnStrand();
    return;
  }
  std::promise<void> done;
  asio::post(strand, [this, &done] {
    DisposeOnStrand();
    done.set_value();
  });
  done.get_future().wait();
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
