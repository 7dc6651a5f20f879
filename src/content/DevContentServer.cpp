#include "content/DevContentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

#include <httplib.h>

#include "formats/ContentFiles.h"

namespace fs = std::filesystem;

namespace Velmora {
namespace {

// Keeps the connection of a long update in use instead of reconnecting every few requests.
constexpr size_t kKeepAliveRequests = 1000000;
// How long a connection may wait for its next request; Stop() does not wait for it.
constexpr int kKeepAliveMs = 5000;
// How long one read or write of a request in progress may stall.
constexpr int kTransferMs = 5000;

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

void Serve(const fs::path& root, const httplib::Request& request, httplib::Response& response) {
  std::string name = request.path.empty() ? std::string() : request.path.substr(1);
  if (!IsSafeRelativePath(name)) {
    response.status = name.empty() ? 404 : 403;
    return;
  }
  std::error_code ec;
  fs::path file = fs::canonical(root / name, ec);
  // A symbolic link inside the folder may point outside it.
  auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (ec || rootEnd != root.end()) {
    response.status = ec ? 404 : 403;
    return;
  }
  auto open = std::make_shared<OpenFile>();
  open->fd = fs::is_regular_file(file, ec) ? ::open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  struct stat info {};
  if (open->fd < 0 || ::fstat(open->fd, &info) != 0) {
    response.status = 404;
    return;
  }
  response.status = 200;
  if (info.st_size == 0) {
    // A provider of length 0 would go out without a Content-Length.
    response.set_content("", "application/octet-stream");
    return;
  }
  response.set_content_provider(static_cast<size_t>(info.st_size), "application/octet-stream",
                                [open](size_t offset, size_t length, httplib::DataSink& sink) {
                                  char buffer[1 << 16];
                                  ssize_t n = ::pread(open->fd, buffer, std::min(length, sizeof buffer),
                                                      static_cast<off_t>(offset));
                                  if (n <= 0) return false;
                                  return sink.write(buffer, static_cast<size_t>(n));
                                });
}

// True when the socket has bytes (or its end) to read within the time.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  int n;
  do n = ::poll(&entry, 1, timeoutMs);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

bool WaitWritable(int fd, int timeoutMs) {
  pollfd entry{fd, POLLOUT, 0};
  int n;
  do n = ::poll(&entry, 1, timeoutMs);
  while (n < 0 && errno == EINTR);
  return n > 0 && !(entry.revents & (POLLERR | POLLHUP));
}

// One accepted connection as the request parser reads and writes it, with a read buffer so
// that the parser's byte-at-a-time line reads do not each cost a system call.
class ConnectionStream : public httplib::Stream {
 public:
  explicit ConnectionStream(int fd) : fd_(fd) {}

  bool is_readable() const override { return start_ < end_ || WaitReadable(fd_, kTransferMs); }
  bool is_writable() const override { return WaitWritable(fd_, kTransferMs); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!WaitReadable(fd_, kTransferMs)) return -1;
      ssize_t n;
      do n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t count = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_ + start_, count);
    start_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

  // True when a request has begun to arrive before the keep-alive time runs out.
  bool WaitForRequest() const { return start_ < end_ || WaitReadable(fd_, kKeepAliveMs); }

 private:
  template <class Query>
  void Address(Query query, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN] = "";
    port = -1;
    if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET) {
      ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
      port = ntohs(address.sin_port);
    }
    ip = text;
  }

  int fd_;
  char buffer_[4096];
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace

// httplib's own connection loop waits out the keep-alive time of every idle connection when
// the server stops. This one keeps the open connections in a set, so that stopping can shut
// them all down at once.
class DevContentServer::Server : public httplib::Server {
 public:
  void CloseConnections() {
    std::lock_guard guard(lock_);
    closing_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    {
      std::lock_guard guard(lock_);
      if (closing_) {
        ::close(sock);
        return false;
      }
      open_.insert(sock);
    }
    ConnectionStream stream(sock);
    bool ok = true;
    for (size_t served = 1; served <= kKeepAliveRequests && stream.WaitForRequest(); ++served) {
      bool closed = false;
      ok =
          process_request(stream, served == kKeepAliveRequests, closed, [&stream](httplib::Request& request) {
            stream.get_remote_ip_and_port(request.remote_addr, request.remote_port);
            stream.get_local_ip_and_port(request.local_addr, request.local_port);
          });
      if (!ok || closed) break;
    }
    {
      std::lock_guard guard(lock_);
      open_.erase(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  std::mutex lock_;
  std::set<int> open_;
  bool closing_ = false;
};

DevContentServer::DevContentServer(std::string root, uint16_t port) : server_(std::make_unique<Server>()) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw std::invalid_argument("content folder '" + root + "' not found");
  root_ = fs::canonical(root).string();
  // httplib's default also sets SO_REUSEPORT, which lets a second server share a busy port.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Headers and body go out in separate writes; without this the body waits for the
  // client's delayed acknowledgement of the headers.
  server_->set_tcp_nodelay(true);
  server_->set_pre_routing_handler(
      [root = fs::path(root_)](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET" || request.method == "HEAD") {
          Serve(root, request, response);
        } else {
          response.status = 405;
          response.set_header("Allow", "GET, HEAD");
        }
        return httplib::Server::HandlerResponse::Handled;
      });
  errno = 0;
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                             (errno ? std::strerror(errno) : "the port cannot be bound"));
  port_ = static_cast<uint16_t>(bound);
  thread_ = std::jthread([this] { server_->listen_after_bind(); });
  // Stop() only ends a server whose accept loop has begun.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DevContentServer::~DevContentServer() {
  Stop();
}

std::string DevContentServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void DevContentServer::Stop() {
  server_->CloseConnections();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace Velmora
