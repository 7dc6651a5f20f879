#pragma once
// Test peers on 127.0.0.1: a listening socket that accepts one connection and reads and
// writes it with blocking calls bounded by timeouts, and helpers to build frames and to wait
// for conditions.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

class LoopbackPeer {
 public:
  // `receiveBuffer` > 0 shrinks the accepted connection's receive buffer.
  explicit LoopbackPeer(int receiveBuffer = 0);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  uint16_t Port() const { return port_; }
  bool Accept(std::chrono::milliseconds timeout = 5s);
  void Write(const Bytes& bytes);
  void Write(const std::string& text) { Write(Bytes(text.begin(), text.end())); }
  // Exactly n bytes, or fewer when the timeout passes or the connection ends first.
  Bytes Read(size_t n, std::chrono::milliseconds timeout = 5s);
  // Up to a line feed (not included); empty when none came in time.
  std::string ReadLine(std::chrono::milliseconds timeout = 5s);
  // Whatever arrives within the timeout.
  Bytes ReadFor(std::chrono::milliseconds timeout);
  // True when the client closed its side within the timeout.
  bool WaitClosed(std::chrono::milliseconds timeout = 5s);
  void Close();
  // Closes with a reset instead of an orderly shutdown.
  void Reset();

 private:
  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  int receiveBuffer_;
  std::string pending_;
};

// A blocking client of a server on 127.0.0.1, speaking lines.
class LineClient {
 public:
  explicit LineClient(uint16_t port);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  void WriteLine(const std::string& line);
  // Up to a line feed (not included); empty when none came in time.
  std::string ReadLine(std::chrono::milliseconds timeout = 5s);
  // True when the server closed the connection within the timeout.
  bool WaitClosed(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string pending_;
};

// Stands in for the name server while it lives: every lookup of a name waits until the test
// answers it (in the order asked), so that a slow or failing lookup is the test's to decide.
// Lookups still unanswered at the end fail with operation_aborted.
class HeldLookups {
 public:
  HeldLookups();
  ~HeldLookups();
  HeldLookups(const HeldLookups&) = delete;
  HeldLookups& operator=(const HeldLookups&) = delete;

  // Names asked for so far, and how many lookups were cancelled.
  std::vector<std::string> Asked() const;
  size_t Cancelled() const;
  // Answers the oldest waiting lookup with 127.0.0.1 and its port, or with `error`.
  void Answer();
  void Fail(std::error_code error);
  bool WaitAsked(size_t n, std::chrono::milliseconds timeout = 5s) const;

 private:
  struct Pending;
  std::shared_ptr<Pending> TakeOldest();
  mutable std::mutex mutex_;
  std::vector<std::string> asked_;
  std::vector<std::shared_ptr<Pending>> waiting_;
  size_t cancelled_ = 0;
};

// A frame with a 2-byte big-endian length header.
Bytes Frame(const Bytes& payload);
Bytes Concat(const std::vector<Bytes>& parts);
Bytes Filled(size_t n, uint8_t value);

// Polls `condition` until it holds or the timeout passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

// Collects strings from any thread.
class Lines {
 public:
  void Add(std::string line);
  std::vector<std::string> All() const;
  size_t Count(const std::string& text) const;
  // Lines with the "[hh:mm:ss]" prefix removed.
  std::vector<std::string> WithoutTime() const;
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 5s) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace nettest
