#pragma once
// An HTTP POST of a raw body that a frame routine awaits:
//   auto request = PostRequest::Send(url, body, "application/json");
//   co_await *request;
// then result() and responseCode(). It runs on a thread of its own; a server that does not
// answer within the time-outs ends it with a connection error. Error texts leave the address
// out, as it is a setting that logs must not show.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "engine/AsyncOperation.h"

class PostRequest : public engine::AsyncOperation {
 public:
  // As the engine reports a web request's outcome: a failed transfer is a connection error,
  // an HTTP status of 400 or above a protocol error.
  enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

  static std::shared_ptr<PostRequest> Send(const std::string& url, std::string body, std::string contentType);
  // The statistics server's base address (setting statsServer) followed by `path`.
  static std::string StatisticsUrl(std::string_view path);
  // Requests sent and not yet finished, in the whole process.
  static int InFlight() { return inFlight_.load(); }

  // Read once IsDone() is true.
  Result result() const { return result_; }
  long responseCode() const { return responseCode_; }
  const std::string& error() const { return error_; }
  const std::string& text() const { return text_; }

 private:
  PostRequest() = default;

  Result result_ = Result::InProgress;
  long responseCode_ = 0;
  std::string error_;
  std::string text_;
  static inline std::atomic<int> inFlight_{0};
};
