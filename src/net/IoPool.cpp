// Net::IoPool: a fixed pool of threads running one io_context until the process ends.

#include "net/IoPool.h"

namespace Net {

namespace {
constexpr int kThreads = 2;
}

IoPool& IoPool::Instance() {
  static IoPool pool;
  return pool;
}

IoPool::IoPool() : work_(asio::make_work_guard(context_)) {
  for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { context_.run(); });
}

IoPool::~IoPool() {
  work_.reset();
  context_.stop();
  threads_.clear();
}

asio::ip::tcp::endpoint ResolveIPv4(const std::string& host, int32_t port, std::error_code& error) {
  error.clear();
  if (port < 0 || port > 65535) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  const auto address = asio::ip::make_address_v4(host, error);
  if (!error) return {address, static_cast<uint16_t>(port)};
  asio::ip::tcp::resolver resolver(IoPool::Instance().Context());
  const auto results = resolver.resolve(asio::ip::tcp::v4(), host, std::to_string(port), error);
  if (!error && results.empty()) error = std::make_error_code(std::errc::host_unreachable);
  return error ? asio::ip::tcp::endpoint{} : results.begin()->endpoint();
}

}  // namespace Net
