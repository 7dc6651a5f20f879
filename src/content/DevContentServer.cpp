#include "content/DevContentServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include <httplib.h>

#include "content/ContentFiles.h"

namespace fs = std::filesystem;

namespace Velmora {
namespace {

// Keeps the connection of a long update in use instead of reconnecting every few requests.
constexpr size_t kKeepAliveRequests = 1000000;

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

}  // namespace

DevContentServer::DevContentServer(std::string root, uint16_t port)
    : server_(std::make_unique<httplib::Server>()) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw std::invalid_argument("content folder '" + root + "' not found");
  root_ = fs::canonical(root).string();
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  // Stopping waits for idle connections to time out; an update's requests follow each other
  // far faster than this.
  server_->set_keep_alive_timeout(1);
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
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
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
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace Velmora
