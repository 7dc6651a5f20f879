// Net::TcpClientSocket: the asynchronous connect through asio, then two workers on the raw
// descriptor. A connection's descriptor is closed only when the last worker using it has let
// go, so a worker never reads from a number that was reused; Disconnect shuts the connection
// down, which wakes a worker blocked in its read.

#include "net/TcpClientSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <asio/ip/tcp.hpp>

#include "engine/PendingWork.h"
#include "engine/Trace.h"
#include "net/IoPool.h"

namespace Net {

// One try of Connect, shared with its completion handler, so the asio socket outlives whichever of
// the two finishes first. The flags are read and written under connectMutex.
struct TcpClientSocket::Attempt {
  explicit Attempt(asio::io_context& context) : socket(context) {}
  asio::ip::tcp::socket socket;
  // Set when a stop request or the destructor gives the attempt up; OnConnect then makes no
  // callback for it.
  bool abandoned = false;
  bool started = false;    // a connect was begun
  bool completed = false;  // and its completion has run
};

// Owns the raw descriptor once asio has released it. Connect's owner and both workers hold it by
// shared pointer, and the last one to let go closes the number.
struct TcpClientSocket::Connection {
  explicit Connection(int fd) : fd(fd) {}
  ~Connection() { ::close(fd); }
  const int fd;
  // Falls to false once; the exchange that flips it decides which thread carries out the shutdown
  // and reports the close.
  std::atomic<bool> open{true};
};

namespace {

constexpr int32_t kReadChunk = 8192;

std::string ErrorText(int error) {
  return std::system_category().message(error);
}

// Read errors that mean the connection is gone for good.
bool ConnectionGone(int error) {
  // An error outside this list, such as EINTR, leaves the connection open, and the receive worker
  // tries again on its next pass.
  switch (error) {
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESHUTDOWN:
    case EPIPE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETRESET:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// Sleeps `ms`; false when a stop was requested meanwhile.
bool SleepFor(const std::stop_token& stop, int32_t ms) {
  // Nothing notifies this local condition variable and its predicate stays false, so the wait ends
  // only on timeout or a stop request. With `ms` at 0 or less there is no wait, just the stop
  // check.
  if (ms > 0) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
  }
  return !stop.stop_requested();
}

// Log lines come from several threads, hence localtime_r with a local buffer instead of
// localtime's shared one.
std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

// `named` records whether a name was passed at all: an empty string counts as a name and is kept,
// while nullopt lets the first Connect fill in host:port.
TcpClientSocket::TcpClientSocket(std::optional<std::string> name, int32_t header_len, bool big_endian,
                                 int32_t timeout, int32_t send_hz, int32_t attemptWaitMSec)
    : name(name.value_or("")),
      named(name.has_value()),
      timeout(timeout),
      send_hz(send_hz),
      cutter(header_len, big_endian),
      _timeoutMSec(attemptWaitMSec) {}

// The order matters. The completion handlers capture `this`, so the pending connect is cancelled
// and the count must reach 0 first. Only then can no new worker start, and the shutdown can wake a
// blocked read before the join. Clearing `open` here makes the worker's own DisconnectConnection
// return early, so destruction does not call onclose.
TcpClientSocket::~TcpClientSocket() {
  std::shared_ptr<Connection> last;
  {
    std::unique_lock lock(connectMutex);
    destroying = true;
    if (attempt) {
      attempt->abandoned = true;
      std::error_code ignored;
      attempt->socket.close(ignored);
    }
    connectChanged.wait(lock, [&] { return pendingCompletions == 0; });
    last = std::move(connection);
  }
  if (last && last->open.exchange(false)) ::shutdown(last->fd, SHUT_RDWR);
  StopWorkers();
}

void TcpClientSocket::Register(OnConnectCallback onconnect, OnCloseCallback onclose,
                               OnMessageCallback onmessage, LogType log) {
  this->onconnect = std::move(onconnect);
  this->onclose = std::move(onclose);
  this->onmessage = std::move(onmessage);
  this->log = std::move(log);
}

void TcpClientSocket::SetReceivedNotify(std::function<void()> notify) {
  onreceived = std::move(notify);
}

void TcpClientSocket::SetSendPacer(Pacer pacer) {
  sendPacer = std::move(pacer);
}

void TcpClientSocket::Log(const std::string& msg) const {
  if (log)
    log("[" + LocalTime() + "]" + msg);
  else
    GM::Log::d(msg);
}

bool TcpClientSocket::Connected() const {
  std::lock_guard lock(connectMutex);
  return connection && connection->open;
}

size_t TcpClientSocket::PendingMessages() const {
  std::lock_guard lock(recvMutex);
  return recvCount;
}

void TcpClientSocket::Connect(const std::string& host, int32_t port, std::stop_token stop) {
  if (!named) {
    name = fmt::format("{0}:{1}", host, port);
    named = true;
  }
  if (Connected()) return;
  // One lookup serves every attempt; a stop request abandons it without waiting for it.
  std::error_code lookupError;
  // A failed lookup does not end the call: its error is carried into every attempt, which logs it,
  // starts no connect and still sits out the attempt wait.
  const asio::ip::tcp::endpoint endpoint = ResolveIPv4(host, port, stop, lookupError);
  if (stop.stop_requested()) return;
  for (;;) {
    auto current = std::make_shared<Attempt>(IoPool::Instance().Context());
    {
      std::lock_guard lock(connectMutex);
      if (connection && connection->open) return;
      attempt = current;
      // Cleared together with the new attempt, so that an earlier success cannot end this wait.
      attemptConnected = false;
    }

    std::error_code error = lookupError;
    {
      std::lock_guard lock(connectMutex);
      if (!error) current->socket.open(asio::ip::tcp::v4(), error);
      if (!error) {
        // Counted before the connect begins, because the completion may run on a pool thread at
        // once. It then blocks on connectMutex until this block is left, so it sees `started` set.
        ++pendingCompletions;
        current->started = true;
        current->socket.async_connect(endpoint,
                                      [this, current](std::error_code e) { OnConnect(current, e); });
      }
    }
    if (error) LogFormat("[{0}] op=ConnectError,error={1}", name, error.message());

    {
      std::unique_lock lock(connectMutex);
      // Only a success sets attemptConnected, so a connect refused after a millisecond still uses
      // the whole wait. That spaces the retries: six refused attempts at 10000 ms each take about
      // 60 s.
      connectChanged.wait_for(lock, stop, std::chrono::milliseconds(_timeoutMSec),
                              [&] { return attemptConnected; });
      if (connection && connection->open) return;
      std::error_code ignored;
      current->socket.shutdown(asio::socket_base::shutdown_both, ignored);
      current->socket.close(ignored);
      if (stop.stop_requested()) {
        // Marked under the lock that OnConnect takes first, so a completion arriving after this
        // return stays silent.
        current->abandoned = true;
        if (attempt == current) attempt.reset();
        return;
      }
      // Closing cancels a connect still in flight; its completion is this attempt's report, so
      // every attempt reports once before the next begins.
      connectChanged.wait(lock, stop, [&] { return !current->started || current->completed; });
      if (attempt == current) attempt.reset();
      if (connection && connection->open) return;
      if (stop.stop_requested()) {
        current->abandoned = true;
        return;
      }
    }
    // Counting from 0, the first five failures raise the count to 5 and retry; the sixth finds 5
    // and gives up.
    if (_reConnectCount <= 4) {
      ++_reConnectCount;
      continue;
    }
    LogFormat("[{0}] op=ConnectError,error=Connect Timeout", name);
    OnClose();
    return;
  }
}

// Runs in three steps: take the descriptor under the lock, start the workers and call back without
// it, then record the outcome under it again. Callbacks may therefore use methods that lock
// connectMutex, such as Connected or Send.
void TcpClientSocket::OnConnect(const std::shared_ptr<Attempt>& current, std::error_code error) {
  std::shared_ptr<Connection> made;
  bool silent = false;
  {
    std::lock_guard lock(connectMutex);
    silent = current->abandoned || destroying;
    if (!silent && !error) {
      // If asio cannot hand the descriptor over, `error` is set, `made` stays null and the attempt
      // is reported as failed.
      const int fd = current->socket.release(error);
      if (!error) {
        // The descriptor leaves asio: the workers use blocking reads and non-blocking writes.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Turns off Nagle's algorithm, so a small frame is not held back until earlier data is
        // acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        made = std::make_shared<Connection>(fd);
        connection = made;
      }
    }
  }
  bool connected = false;
  if (!silent) {
    std::string failure = error.message();
    if (made) {
      try {
        // An exception from here, for instance when a thread cannot be created, becomes the
        // failure text and leads to onconnect(nullptr).
        _OnConnect(made);
        connected = true;
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    if (!connected) {
      LogFormat("[{0}] op=,error={1}", name, failure);
      if (onconnect) onconnect(nullptr);
    }
  }
  // Notified under the lock: the destructor waits for the last completion and may free the
  // socket as soon as it can take the lock again.
  std::lock_guard lock(connectMutex);
  // The comparison keeps a late completion from ending the wait of a newer attempt.
  if (connected && attempt == current) attemptConnected = true;
  current->completed = true;
  --pendingCompletions;
  connectChanged.notify_all();
}

// Both stops are requested before either join, so the workers wind down side by side. A stop
// request does not interrupt a blocking recv, so the connection must already be shut down. A
// worker must not call this, since it would join itself.
void TcpClientSocket::StopWorkers() {
  std::lock_guard lock(workersMutex);
  recvThread.request_stop();
  sendThread.request_stop();
  if (recvThread.joinable()) recvThread.join();
  if (sendThread.joinable()) sendThread.join();
}

// The old workers are joined first because `reader` has no lock and belongs to the receive worker.
// Frames already in the receive queue are kept and can still be dispatched. onconnect comes last,
// so a Send made inside it is queued after the clearing and finds a running worker.
void TcpClientSocket::_OnConnect(const std::shared_ptr<Connection>& made) {
  LogFormat("[{0}] op=OnConnect", name);
  StopWorkers();
  // What an earlier connection left behind belongs to it: a partial frame must not be
  // continued on this one.
  reader.Seek(0, ByteStream::SEEK_BEGIN);
  {
    std::lock_guard lock(sendMutex);
    sendQueue.clear();
  }
  {
    std::lock_guard lock(workersMutex);
    recvThread = std::jthread([this, made](std::stop_token stop) { ReceiveThreadLoop(stop, made); });
    sendThread = std::jthread([this, made](std::stop_token stop) { SendThreadLoop(stop, made); });
  }
  if (onconnect) onconnect(this);
}

void TcpClientSocket::OnClose() {
  LogFormat("[{0}] op=OnClose", name);
  if (onclose) onclose(this);
}

// The pointer is copied and the lock dropped first, because DisconnectConnection locks the same
// non-recursive mutex.
void TcpClientSocket::Disconnect() {
  std::shared_ptr<Connection> current;
  {
    std::lock_guard lock(connectMutex);
    current = connection;
  }
  DisconnectConnection(current);
}

void TcpClientSocket::DisconnectConnection(const std::shared_ptr<Connection>& closing) {
  // Both workers and a Disconnect caller can arrive together; one wins the exchange, so onclose
  // runs once per connection.
  if (!closing || !closing->open.exchange(false)) return;
  {
    std::lock_guard lock(connectMutex);
    // A worker of an older connection may close late and must not drop the newer one.
    if (connection == closing) connection.reset();
  }
  // A peer that already reset the connection leaves nothing to shut down.
  if (::shutdown(closing->fd, SHUT_RDWR) != 0 && errno != ENOTCONN)
    LogFormat("[{0}] op=CloseError,error={1}", name, ErrorText(errno));
  OnClose();
}

// Builds the frame and queues it; the send worker does the writing. A closed socket or an
// oversized payload is logged and the data dropped, without an exception.
void TcpClientSocket::Send(std::span<const uint8_t> data, int32_t size) {
  if (size == 0) size = static_cast<int32_t>(data.size());
  if (size < 0 || static_cast<size_t>(size) > data.size())
    throw std::invalid_argument(fmt::format("size {0} outside data of {1} bytes", size, data.size()));
  if (!Connected()) {
    LogFormat("[{0}] op=Send to a Closed Socket,size={1}", name, size);
    return;
  }
  if (size > cutter.MaxPayload()) {
    LogFormat("[{0}] op=Send Too Large,size={1}", name, size);
    return;
  }
  const int32_t header = cutter.HeaderLength();
  // With a 2-byte header and 5 bytes of payload the package holds 7 bytes, and the payload starts
  // at index 2.
  Package package{std::vector<uint8_t>(static_cast<size_t>(header + size)), header + size, 0};
  cutter.encode_message_size(size, package.data);
  std::copy(data.begin(), data.begin() + size, package.data.begin() + header);
  {
    std::lock_guard lock(sendMutex);
    sendQueue.push_back(std::move(package));
  }
  sendQueued.notify_one();
}

bool TcpClientSocket::AwaitSendPass(const std::stop_token& stop) {
  if (!engine::PendingWork::Unpaced()) return SleepFor(stop, timeout);
  // Unpaced, a queued frame goes out at once: the frame of the game that sent it waits for it.
  std::unique_lock lock(sendMutex);
  // The timeout still bounds the wait, so the worker regularly returns to its loop and rechecks
  // `open`.
  sendQueued.wait_for(lock, stop, std::chrono::milliseconds(timeout), [&] { return !sendQueue.empty(); });
  return !stop.stop_requested();
}

void TcpClientSocket::SendThreadLoop(std::stop_token stop, const std::shared_ptr<Connection>& current) {
  while (current->open) {
    const bool paced = sendPacer ? sendPacer(stop) && !stop.stop_requested() : AwaitSendPass(stop);
    if (!paced || !current->open) return;
    // Budget of completed frames for this pass. It is tested after a frame is finished, so a value
    // of 0 or less still lets one through.
    int32_t n = send_hz;
    for (;;) {
      Package* head = nullptr;
      {
        std::lock_guard lock(sendMutex);
        if (sendQueue.empty()) break;
        // The pointer stays valid after unlocking: push_back on a deque does not move its
        // elements, and while this worker runs it alone removes them.
        head = &sendQueue.front();
      }
      // MSG_DONTWAIT is needed because the descriptor is in blocking mode; MSG_NOSIGNAL turns a
      // write to a closed peer into an error instead of a SIGPIPE.
      ssize_t written = ::send(current->fd, head->data.data() + head->send_pos,
                               static_cast<size_t>(head->size - head->send_pos), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written < 0) {
        // A full send buffer only means nothing was written this time.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          LogFormat("[{0}] op=SendError,size={1},error={2}", name, head->size, ErrorText(errno));
        // Keeps the -1 from moving send_pos backwards.
        written = 0;
      }
      head->send_pos += static_cast<int32_t>(written);
      // If 60 of 100 bytes were taken, send_pos is 60 and the next pass sends the remaining 40.
      // The frame stays at the head, so no other frame can cut into it.
      if (head->send_pos < head->size) break;
      {
        std::lock_guard lock(sendMutex);
        sendQueue.pop_front();
      }
      if (--n < 1) break;
    }
  }
}

// Each pass waits, reads once, cuts whole frames and queues them. Bytes of an unfinished frame
// stay in `reader` for the next pass.
void TcpClientSocket::ReceiveThreadLoop(std::stop_token stop, const std::shared_ptr<Connection>& current) {
  FrameCutter::Frames frames;
  const FrameCutter::Log frameLog = [this](const std::string& line) { Log(line); };
  engine::Trace::NameThread("socket receive");
  while (current->open) {
    // Unpaced, the blocking read alone paces the passes, so that an answer is taken at once.
    const bool passed = engine::PendingWork::Unpaced() ? !stop.stop_requested() : SleepFor(stop, timeout);
    if (!passed || !current->open) return;
    const int64_t start = engine::Trace::On() ? engine::Trace::Now() : 0;
    reader.Expand(kReadChunk);
    const int32_t room = std::min(kReadChunk, reader.Capcity() - reader.Position());
    const ssize_t n =
        ::recv(current->fd, reader.Buffer().data() + reader.Position(), static_cast<size_t>(room), 0);
    // Zero means the peer ended its side or this side was shut down. The pass still goes on to cut
    // what is held.
    if (n == 0) {
      DisconnectConnection(current);
    } else if (n > 0) {
      reader.Seek(reader.Position() + static_cast<int32_t>(n), ByteStream::SEEK_BEGIN);
    } else {
      const int error = errno;
      LogFormat("[{0}] op=RecvError,error={1}", name, ErrorText(error));
      if (ConnectionGone(error)) DisconnectConnection(current);
    }

    const auto unreceivable = cutter.Cut(reader, frames, LogEnabled() ? &frameLog : nullptr);
    if (frames.Count() > 0) {
      {
        std::lock_guard lock(recvMutex);
        // Added before the move, while `frames` still knows its count.
        recvCount += frames.Count();
        recvQueue.push_back(std::move(frames));
      }
      frames = {};
      // Called after recvMutex is released, so the woken thread can dispatch without waiting for
      // this one.
      if (onreceived) onreceived();
    }
    // Frames cut ahead of the bad length are already queued. The connection is then closed, since
    // without a usable length the next frame's start is unknown.
    if (unreceivable) {
      LogFormat("[{0}] op=RecvError,error=frame length {1} does not fit the receive buffer", name,
                *unreceivable);
      DisconnectConnection(current);
    }
    if (n > 0) engine::Trace::Record("network read", start);  // a pass that read nothing is a poll
  }
}

// Hands over up to `recv_hz` messages and returns early when the queue is empty. The count is
// tested after a message: 5 gives five, and 0 still gives one.
void TcpClientSocket::Dispatch(int32_t recv_hz) {
  do {
    Payload payload;
    {
      std::lock_guard lock(recvMutex);
      if (recvQueue.empty()) return;
      // The copy shares the block, so the bytes survive the removal of their entry below.
      payload = recvQueue.front().At(recvNext);
      --recvCount;
      // For an entry of three frames recvNext goes through 0, 1 and 2; on reaching 3 the entry is
      // removed and counting restarts at 0.
      if (++recvNext == recvQueue.front().Count()) {
        recvQueue.pop_front();
        recvNext = 0;
      }
    }
    // Read before the payload is moved into the callback, as the error line needs it afterwards.
    const auto size = static_cast<int32_t>(payload.Size());
    if (onmessage) {
      // A callback that throws loses only its own message; the loop continues with the next.
      try {
        onmessage(this, std::move(payload), size);
      } catch (const std::exception& e) {
        LogFormat("[{0}] op=OnMessageError,size={1},error={2}", name, size, e.what());
      }
    }
  } while (--recv_hz >= 1);
}

}  // namespace Net
