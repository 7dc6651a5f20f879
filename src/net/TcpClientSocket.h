#pragma once
// Net::TcpClientSocket: a TCP client exchanging length-prefixed frames (see FrameCutter.h for
// the bytes). Connect makes up to six attempts, each waiting at most the attempt wait (10 s);
// it returns as soon as an attempt connects. A connection runs two workers that sleep `timeout`
// ms before every pass: the send worker writes queued frames (at most `send_hz` completed per
// pass, one write call per frame per pass, resuming a partly written frame next pass), the
// receive worker makes one read of at most 8192 bytes per pass and cuts frames into the
// receive queue, which Dispatch drains on the caller's thread. The frames of one pass are
// copied out of the accumulator once, into one block that their payloads share.
//
// Threads: the connect completion, _OnConnect and onconnect run on the I/O pool; onclose on
// whichever thread closed the connection (or the Connect caller when it gives up); onmessage on
// the Dispatch caller; log anywhere. No callback runs under a lock. The owner must not destroy
// the socket from inside one of its callbacks, and must stop a running Connect (through its
// stop token) before destroying it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/Log.h"
#include "net/ByteStream.h"
#include "net/FrameCutter.h"
#include "net/Payload.h"

namespace Net {

class TcpClientSocket {
 public:
  // A frame waiting to be sent: header and payload, and how much of it is written.
  struct Package {
    std::vector<uint8_t> data;
    int32_t size;
    int32_t send_pos;
  };

  using OnConnectCallback = std::function<void(TcpClientSocket*)>;  // nullptr: the attempt failed
  using OnCloseCallback = std::function<void(TcpClientSocket*)>;
  using OnMessageCallback = std::function<void(TcpClientSocket*, Payload, int32_t)>;
  using LogType = std::function<void(const std::string&)>;

  static constexpr int32_t kAttemptWaitMSec = 10000;

  // `name` labels every log line; without one the first Connect names the socket host:port.
  // header_len must be 1 to 4 (std::invalid_argument otherwise). `attemptWaitMSec` shortens the
  // wait of one connect attempt; only tests change it.
  TcpClientSocket(std::optional<std::string> name, int32_t header_len, bool big_endian, int32_t timeout,
                  int32_t send_hz, int32_t attemptWaitMSec = kAttemptWaitMSec);
  ~TcpClientSocket();

  TcpClientSocket(const TcpClientSocket&) = delete;
  TcpClientSocket& operator=(const TcpClientSocket&) = delete;

  // Before Connect. Without a log callback the lines go to GM::Log's debug level.
  void Register(OnConnectCallback onconnect, OnCloseCallback onclose, OnMessageCallback onmessage,
                LogType log);
  // Before Connect: called on the receive worker each time it has queued frames, so that a
  // dispatching thread can sleep until there is something to dispatch.
  void SetReceivedNotify(std::function<void()> notify);

  // Before Connect: replaces the send worker's sleep before each pass. It returns false to end
  // the worker and must return once `stop` is requested; tests use it to run passes one at a
  // time.
  using Pacer = std::function<bool(const std::stop_token& stop)>;
  void SetSendPacer(Pacer pacer);

  // Blocks: returns once connected, or after the last failed attempt (about six attempt waits)
  // with "Connect Timeout" and onclose, or at once when `stop` is requested (abandoning the
  // attempt without callbacks).
  void Connect(const std::string& host, int32_t port, std::stop_token stop = {});
  // A size of 0 sends all of `data`; a size beyond `data` throws std::invalid_argument.
  void Send(std::span<const uint8_t> data, int32_t size);
  void Dispatch(int32_t recv_hz);
  void Disconnect();
  void Close() { Disconnect(); }
  bool Connected() const;
  // Frames received and not yet dispatched.
  size_t PendingMessages() const;

  const std::string& Name() const { return name; }
  // Largest payload a frame's header can express.
  int64_t MaxPayload() const { return cutter.MaxPayload(); }

 private:
  struct Attempt;
  struct Connection;

  void OnConnect(const std::shared_ptr<Attempt>& attempt, std::error_code error);
  void _OnConnect(const std::shared_ptr<Connection>& connection);
  void OnClose();
  void DisconnectConnection(const std::shared_ptr<Connection>& connection);
  void SendThreadLoop(std::stop_token stop, const std::shared_ptr<Connection>& connection);
  // The wait before a send pass: the pass time, or in an unpaced run until a frame is queued.
  bool AwaitSendPass(const std::stop_token& stop);
  void ReceiveThreadLoop(std::stop_token stop, const std::shared_ptr<Connection>& connection);
  void StopWorkers();

  bool LogEnabled() const { return static_cast<bool>(log) || GM::Log::isLogDebug; }
  void Log(const std::string& msg) const;
  template <class... A>
  void LogFormat(fmt::format_string<A...> format, A&&... args) const {
    if (LogEnabled()) Log(fmt::format(format, std::forward<A>(args)...));
  }

  std::jthread recvThread;
  std::jthread sendThread;
  OnConnectCallback onconnect;
  OnCloseCallback onclose;
  OnMessageCallback onmessage;
  LogType log;
  std::function<void()> onreceived;
  Pacer sendPacer;
  std::string name;
  bool named;
  int32_t timeout;
  int32_t send_hz;
  FrameCutter cutter;
  const int32_t _timeoutMSec;
  int32_t _reConnectCount = 0;

  // The connect wait and the socket: the attempt in flight, the current connection.
  mutable std::mutex connectMutex;
  std::condition_variable_any connectChanged;
  std::shared_ptr<Attempt> attempt;
  std::shared_ptr<Connection> connection;
  bool attemptConnected = false;
  int pendingCompletions = 0;
  bool destroying = false;

  std::mutex workersMutex;

  mutable std::mutex sendMutex;
  std::condition_variable_any sendQueued;  // unpaced runs: a frame was queued
  std::deque<Package> sendQueue;
  // The receive queue: the frames of each pass in order; `recvNext` is the first of the
  // front entry not yet dispatched.
  mutable std::mutex recvMutex;
  std::deque<FrameCutter::Frames> recvQueue;
  size_t recvNext = 0;
  size_t recvCount = 0;

  ByteStream reader;
};

}  // namespace Net
