// Test peers: blocking POSIX sockets with poll for the timeouts.

#include "LoopbackPeer.h"

#include <asio/error.hpp>
#include <asio/ip/address_v4.hpp>

#include "net/IoPool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace nettest {

namespace {

int Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Never negative: poll takes a negative timeout as waiting without end, whereas 0 just checks
  // once.
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Also true when the peer has closed or the connection failed. Callers find that out from recv
// returning 0 or less.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// The next line from fd, without its line feed; bytes after it stay in `pending`. Empty when
// the peer closes or the timeout passes first.
std::string ReadLineFrom(int fd, std::string& pending, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before the socket, as one recv can bring several lines. From
    // "ab\ncd\n" the first call returns "ab" and the next finds "cd" without reading. A part of a
    // line stays buffered when the time runs out.
    if (const auto end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    if (!Readable(fd, Remaining(deadline))) return {};
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return {};
    pending.append(chunk, static_cast<size_t>(got));
  }
}

// Whether the peer closes fd within the timeout; bytes it sends meanwhile are dropped.
bool WaitClosedOn(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Readable(fd, Remaining(deadline))) {
    char chunk[4096];
    // An orderly close gives 0 and a reset gives -1; both count as closed.
    if (::recv(fd, chunk, sizeof chunk, 0) <= 0) return true;
  }
  return false;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

LoopbackPeer::LoopbackPeer(int receiveBuffer) : receiveBuffer_(receiveBuffer) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set on the listener before it listens, because accepted connections inherit the size and TCP
  // settles its window scaling while connecting.
  if (receiveBuffer_ > 0)
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
  // Port 0 lets the system choose a free port, which getsockname then reads back, so tests running
  // side by side do not collide.
  sockaddr_in address = Loopback(0);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0)
    throw std::runtime_error("test peer cannot listen");
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
  Close();
  ::close(listener_);
}

bool LoopbackPeer::Accept(std::chrono::milliseconds timeout) {
  // accept itself would block without limit, so poll applies the timeout first.
  if (!Readable(listener_, static_cast<int>(timeout.count()))) return false;
  connection_ = ::accept(listener_, nullptr, nullptr);
  return connection_ >= 0;
}

void LoopbackPeer::Write(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken connection
    // into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("test peer cannot write");
    done += static_cast<size_t>(n);
  }
}

Bytes LoopbackPeer::Read(size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Bytes out;
  while (out.size() < n) {
    if (!Readable(connection_, Remaining(deadline))) break;
    uint8_t chunk[65536];
    // Never asks for more than is still missing, so later bytes stay in the socket for the next
    // read. For n = 100000 the first recv takes at most 65536 bytes.
    const ssize_t got = ::recv(connection_, chunk, std::min(sizeof chunk, n - out.size()), 0);
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

std::string LoopbackPeer::ReadLine(std::chrono::milliseconds timeout) {
  return ReadLineFrom(connection_, pending_, timeout);
}

// Runs for the whole timeout unless the connection ends, so an empty result means that nothing
// arrived on the socket. Bytes that ReadLine has already buffered are not included.
Bytes LoopbackPeer::ReadFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Bytes out;
  while (Readable(connection_, Remaining(deadline))) {
    uint8_t chunk[65536];
    const ssize_t got = ::recv(connection_, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

bool LoopbackPeer::WaitClosed(std::chrono::milliseconds timeout) {
  return WaitClosedOn(connection_, timeout);
}

void LoopbackPeer::Close() {
  if (connection_ >= 0) ::close(connection_);
  // Makes a second call do nothing, such as the destructor's after an explicit Close.
  connection_ = -1;
}

void LoopbackPeer::Reset() {
  // Lingering for zero seconds makes close drop unsent data and send a reset.
  const linger hard{1, 0};
  ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

LineClient::LineClient(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("test client cannot connect");
}

LineClient::~LineClient() {
  ::close(fd_);
}

void LineClient::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  // The line and its feed go out in one send; sending only part of them counts as a failure.
  if (::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("test client cannot write");
}

std::string LineClient::ReadLine(std::chrono::milliseconds timeout) {
  return ReadLineFrom(fd_, pending_, timeout);
}

bool LineClient::WaitClosed(std::chrono::milliseconds timeout) {
  return WaitClosedOn(fd_, timeout);
}

Bytes Frame(const Bytes& payload) {
  // High byte first: 300 bytes give 01 2C. The payload may have at most 65535 bytes to fit the
  // header.
  Bytes frame{static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Filled(size_t n, uint8_t value) {
  return Bytes(n, value);
}

// One held lookup: the port as text, and the callback that completes it.
struct HeldLookups::Pending {
  std::string service;
  Net::Resolved done;
};

HeldLookups::HeldLookups() {
  Net::SetResolveStep([this](const std::string& host, const std::string& service, Net::Resolved done) {
    auto pending = std::make_shared<Pending>(Pending{service, std::move(done)});
    {
      // Both lists grow under one lock, so once WaitAsked sees the name, the lookup is also there
      // to be answered.
      std::lock_guard lock(mutex_);
      asked_.push_back(host);
      waiting_.push_back(pending);
    }
    // Like asio's resolver, a lookup that is already running still completes when it ends.
    return [this] {
      std::lock_guard lock(mutex_);
      ++cancelled_;
    };
  });
}

HeldLookups::~HeldLookups() {
  // The step is taken out first, so that new lookups no longer come here while the remaining ones
  // are failed.
  Net::SetResolveStep({});
  std::vector<std::shared_ptr<Pending>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(waiting_);
  }
  // Called without the lock: a callback may lead to a cancel, which takes the same mutex and would
  // otherwise block forever.
  for (const auto& pending : left) pending->done(asio::error::operation_aborted, {});
}

std::vector<std::string> HeldLookups::Asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

size_t HeldLookups::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool HeldLookups::WaitAsked(size_t n, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Asked().size() >= n; }, timeout);
}

std::shared_ptr<HeldLookups::Pending> HeldLookups::TakeOldest() {
  std::lock_guard lock(mutex_);
  // A test that connects on another thread has to call WaitAsked first.
  if (waiting_.empty()) throw std::logic_error("no lookup is waiting");
  auto pending = waiting_.front();
  waiting_.erase(waiting_.begin());
  return pending;
}

void HeldLookups::Answer() {
  const auto pending = TakeOldest();
  pending->done({},
                {asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(std::stoi(pending->service))});
}

void HeldLookups::Fail(std::error_code error) {
  TakeOldest()->done(error, {});
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is checked before the clock, so it is tried at least once even with a zero
  // timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void Lines::Add(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

std::vector<std::string> Lines::All() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Compares whole lines with the time prefix already removed, so the text must not contain one.
size_t Lines::Count(const std::string& text) const {
  const auto all = WithoutTime();
  return static_cast<size_t>(std::count(all.begin(), all.end(), text));
}

std::vector<std::string> Lines::WithoutTime() const {
  auto all = All();
  // In "[12:34:56]text" the marks stand at 0, 3, 6 and 9, and the first 10 characters go. The size
  // check comes first to keep the indexes in range. Other lines stay as they are.
  for (auto& line : all)
    if (line.size() >= 10 && line[0] == '[' && line[3] == ':' && line[6] == ':' && line[9] == ']')
      line.erase(0, 10);
  return all;
}

bool Lines::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return Count(text) > 0; }, timeout);
}

}  // namespace nettest
