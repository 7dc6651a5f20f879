#pragma once
// Ports on 127.0.0.1 that misbehave as servers do for network tests, each while its object
// lives: one that refuses connections, one that takes them and never answers, and one whose
// accept queue is full, so that a connection request stays pending.

#include <cstdint>
#include <vector>

namespace testsupport {

// A TCP socket bound to an ephemeral port of 127.0.0.1, listening with `backlog` unless it is
// negative; its port in `port`. Adds a test failure (and returns -1) when it cannot.
int ListenOnLoopback(int backlog, uint16_t& port);

// A socket on an ephemeral port of 127.0.0.1 while the object lives, listening with `backlog`
// unless it is negative.
class LoopbackPort {
 public:
  explicit LoopbackPort(int backlog) : fd_(ListenOnLoopback(backlog, port_)) {}
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  uint16_t Port() const { return port_; }

 protected:
  uint16_t port_ = 0;  // before fd_, which is made with it
  int fd_;
};

// Bound, so that no other listener can take the port, but never listening.
class RefusingPort : public LoopbackPort {
 public:
  RefusingPort() : LoopbackPort(-1) {}
};

// Listening, never accepting: connections complete into its backlog and are never answered.
class QuietPort : public LoopbackPort {
 public:
  QuietPort() : LoopbackPort(8) {}
};

// A listener whose accept queue one connection of its own fills: further connection requests
// go unanswered until it accepts.
class FullListener : public LoopbackPort {
 public:
  FullListener();
  ~FullListener();
  // Takes one connection from the queue, which makes room for one more.
  void AcceptOne();

 private:
  int filler_ = -1;
  std::vector<int> accepted_;
};

}  // namespace testsupport
