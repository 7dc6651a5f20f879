// Net::IoPool: a fixed pool of threads running one io_context until the process ends, and the
// name lookup on it.

#include "net/IoPool.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <asio/ip/address_v4.hpp>

namespace Net {

namespace {

constexpr int kThreads = 2;

// The completion handler holds the resolver, which keeps it alive until the lookup ends. The
// returned canceller holds only a weak reference, so calling it after that does nothing.
CancelLookup AsioResolve(const std::string& host, const std::string& service, Resolved done) {
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(IoPool::Instance().Context());
  resolver->async_resolve(asio::ip::tcp::v4(), host, service,
                          [resolver, done = std::move(done)](
                              std::error_code error, const asio::ip::tcp::resolver::results_type& results) {
                            // Without this, an empty result would be dereferenced below.
                            if (!error && results.empty())
                              error = std::make_error_code(std::errc::host_unreachable);
                            done(error, error ? asio::ip::tcp::endpoint{} : results.begin()->endpoint());
                          });
  return [weak = std::weak_ptr(resolver)] {
    if (auto resolver = weak.lock()) resolver->cancel();
  };
}

// Guards resolveStep, which may be replaced while another thread starts a lookup.
std::mutex stepMutex;
ResolveStep resolveStep;

}  // namespace

IoPool& IoPool::Instance() {
  static IoPool* pool = new IoPool;
  return *pool;
}

// The work guard keeps run() from returning while nothing is pending. With two threads in run(),
// handlers can overlap unless they share a strand.
IoPool::IoPool() : work_(asio::make_work_guard(context_)) {
  for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { context_.run(); });
}

void SetResolveStep(ResolveStep step) {
  std::lock_guard lock(stepMutex);
  resolveStep = std::move(step);
}

CancelLookup ResolveIPv4(const std::string& host, int32_t port, Resolved done) {
  // Checked before the cast to 16 bits, which would turn 65536 into 0.
  if (port < 0 || port > 65535) {
    done(std::make_error_code(std::errc::invalid_argument), {});
    return {};
  }
  std::error_code error;
  const auto address = asio::ip::make_address_v4(host, error);
  if (!error) {
    // `done` runs before this function returns, and the canceller is empty, so callers must test
    // it before calling it.
    done({}, {address, static_cast<uint16_t>(port)});
    return {};
  }
  ResolveStep step;
  {
    std::lock_guard lock(stepMutex);
    // Copied so that the step runs without the lock held; a step may then call SetResolveStep
    // itself.
    step = resolveStep;
  }
  return step ? step(host, std::to_string(port), std::move(done))
              : AsioResolve(host, std::to_string(port), std::move(done));
}

asio::ip::tcp::endpoint ResolveIPv4(const std::string& host, int32_t port, std::stop_token stop,
                                    std::error_code& error) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool done = false;
    std::error_code error;
    asio::ip::tcp::endpoint endpoint;
  };
  // Shared with the callback, which may still come after a stop request has made this function
  // return.
  auto wait = std::make_shared<Wait>();
  const CancelLookup cancel =
      ResolveIPv4(host, port, [wait](std::error_code e, asio::ip::tcp::endpoint found) {
        {
          std::lock_guard lock(wait->mutex);
          wait->done = true;
          wait->error = e;
          wait->endpoint = found;
        }
        wait->changed.notify_all();
      });
  std::unique_lock lock(wait->mutex);
  // The predicate is tested first, so a dotted address that has already completed does not wait.
  // False means a stop was requested with no result yet.
  if (!wait->changed.wait(lock, stop, [&] { return wait->done; })) {
    // Released first because cancelling may run the callback on this thread, and the callback
    // takes the same mutex.
    lock.unlock();
    if (cancel) cancel();
    error = asio::error::operation_aborted;
    return {};
  }
  error = wait->error;
  return wait->endpoint;
}

}  // namespace Net
