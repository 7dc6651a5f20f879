// Misbehaving loopback ports.

#include "support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

void Close(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

int ListenOnLoopback(int backlog, uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel pick a free port; getsockname below writes the pick back into address.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "cannot bind a loopback port: " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

LoopbackPort::~LoopbackPort() {
  Close(fd_);
}

FullListener::FullListener() : LoopbackPort(0) {
  const sockaddr_in address = Loopback(port_);
  filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The kernel completes this connection without an accept, so it stays in the queue and takes up
  // its room.
  if (::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    ADD_FAILURE() << "cannot fill the accept queue: " << std::strerror(errno);
}

FullListener::~FullListener() {
  for (int fd : accepted_) Close(fd);
  Close(filler_);
}

void FullListener::AcceptOne() {
  // The descriptor is kept so that the accepted connection stays open until the destructor.
  accepted_.push_back(::accept(fd_, nullptr, nullptr));
}

}  // namespace testsupport
