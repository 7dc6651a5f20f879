#pragma once
// Net::LoginClient: the login server connection. Connect blocks its caller for at most the
// connect wait (3 s) and reports each connection state to the owner; the handshake then runs
// on the I/O pool (one read at a time, serialised on this client's strand) and ends with one
// call of the login callback. States are reported in the order they were entered, never under a
// lock, on whichever thread entered them.
//
// Create it with std::make_shared: operations in flight keep it alive until Dispose closes the
// connection.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include "net/EventManager.h"
#include "net/IoPool.h"
#include "net/LoginAuth.h"
#include "net/ManualResetEvent.h"

namespace Net {

class Protocol;

class LoginClient : public std::enable_shared_from_this<LoginClient> {
 public:
  using StateChanged = std::function<void(NetWorkState)>;

  static constexpr int32_t kConnectWaitMSec = 3000;

  // `netManager` receives every state entered. `timeoutMSec` shortens the connect wait; only
  // tests change it.
  explicit LoginClient(StateChanged netManager, int32_t timeoutMSec = kConnectWaitMSec);
  ~LoginClient();

  // Refused (debug line "LoginClient has connect action") while connecting or connected. A
  // later Connect keeps the first request and callback. A stop request ends the wait early
  // without a state; the attempt itself goes on.
  void Connect(const std::string& host, int32_t port, const LoginAuthReq& req,
               EventManager::LoginCallBack loginCallBack, std::stop_token stop = {});
  // Sends one prepared line.
  void Request(std::vector<uint8_t> packet);
  void ProcessMessage(const std::vector<uint8_t>& bytes);
  // The transport lost the connection.
  void Disconnect();
  // Closes the connection without waiting for any thread; no state is reported and no
  // callback runs once it returns.
  void Dispose();

  NetWorkState State() const;

 private:
  void OnConnected(std::error_code error);
  void DisposeOnStrand();
  // Enters and reports `state` when `allowed` (if given) accepts the current state.
  void Enter(NetWorkState state, bool (*allowed)(NetWorkState) = nullptr);

  ManualResetEvent _timeoutEvent;
  const int32_t _timeoutMSec;
  std::atomic<bool> _disposed{false};
  StateChanged _netManager;
  asio::strand<asio::io_context::executor_type> strand;

  // Touched only on the strand.
  std::shared_ptr<asio::ip::tcp::socket> _socket;
  std::unique_ptr<Protocol> _protocol;
  std::unique_ptr<EventManager> _eventManager;

  // Held while a state is reported or a line is handled, so that Dispose can wait for a
  // callback in progress; recursive because a callback may dispose the client.
  std::recursive_mutex callbackMutex;

  mutable std::mutex stateMutex;
  CancelLookup cancelLookup;
  NetWorkState _netWorkState = NetWorkState::Closed;
  std::deque<NetWorkState> reports;
  bool reporting = false;
};

}  // namespace Net
