#include "platform/DevStatsServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

// One thread per connection: a connection that sends nothing holds only its own thread, for
// at most the read timeout. Past the limit, accepting waits for a connection to end.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> work) override {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->running < DevStatsServer::kMaxConnections; });
    ++state_->running;
    std::thread([state = state_, work = std::move(work)] {
      work();
      std::lock_guard lock(state->mutex);
      --state->running;
      state->changed.notify_all();
    }).detach();
  }

  void shutdown() override {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->running == 0; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// httplib only says that binding failed; binding a socket of our own finds out why.
std::string WhyNotBound(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::strerror(errno);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string why = "unknown reason";
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
    why = std::strerror(errno);
  ::close(fd);
  return why;
}

}  // namespace

DevStatsServer::DevStatsServer(Settings settings, LineHandler lines)
    : requests_(settings.databasePath, settings.answerStatus, settings.answerCount, std::move(lines)),
      server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new ThreadPerConnection; };
  // Not the library's SO_REUSEPORT: a second server on a port in use must fail, not share it.
  int listening = -1;
  server_->set_socket_options([&listening](int fd) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    listening = fd;
  });
  server_->set_read_timeout(kReadTimeoutSeconds, 0);
  server_->set_keep_alive_timeout(kReadTimeoutSeconds);
  server_->set_payload_max_length(StatsRequests::kMaxBodyBytes);
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    response.status = requests_.Accept(request.path, request.body);
    response.set_content(
        response.status == 200 ? "{}" : "{\"error\":" + std::to_string(response.status) + "}",
        "application/json");
  };
  server_->Post("/stat.Events/PlayerEvent", handle);
  server_->Post("/google/platform.Auth/Token", handle);
  const int bound = settings.port == 0
                        ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", settings.port) ? settings.port : -1);
  if (bound <= 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(settings.port) + ": " +
                             WhyNotBound(settings.port));
  port_ = static_cast<uint16_t>(bound);
  // The library listens with a backlog of 5: a burst of connections would have the kernel drop
  // the ones beyond it and the clients retry a second or more later. Listening again resizes it.
  ::listen(listening, SOMAXCONN);
  thread_ = std::jthread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DevStatsServer::~DevStatsServer() {
  Stop();
}

void DevStatsServer::Stop() {
  server_->stop();
  // The joinable test allows a second call, as when the destructor follows an explicit Stop.
  if (thread_.joinable()) thread_.join();
}

std::string DevStatsServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}
