#pragma once
// Ports on 127.0.0.1 that misbehave as servers do for network tests, each while its object
// lives: one that refuses connections, one that takes them and never answers, and one whose
// accept queue is full, so that a connection request stays pending.

#include <cstdint>
#include <vector>

namespace testsupport {

// A TCP socket listening on an ephemeral port of 127.0.0.1 with `backlog`; its port in `port`.
// Adds a test failure when it cannot.
int ListenOnLoopback(int backlog, uint16_t& port);

// Bound, so that no other listener can take the port, but never listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return port_; }

 private:
  uint16_t port_ = 0;  // before fd_, which is made with it
  int fd_;
};

// Listening, never accepting: connections complete into its backlog and are never answered.
class QuietPort {
 public:
  QuietPort() : fd_(ListenOnLoopback(8, port_)) {}
  ~QuietPort();
  QuietPort(const QuietPort&) = delete;
  QuietPort& operator=(const QuietPort&) = delete;
  uint16_t Port() const { return port_; }

 private:
  uint16_t port_ = 0;  // before fd_, which is made with it
  int fd_;
};

// A listener whose accept queue one connection of its own fills: further connection requests
// go unanswered until it accepts.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  uint16_t Port() const { return port_; }
  // Takes one connection from the queue, which makes room for one more.
  void AcceptOne();

 private:
  uint16_t port_ = 0;  // before fd_, which is made with it
  int fd_;
  int filler_ = -1;
  std::vector<int> accepted_;
};

}  // namespace testsupport
