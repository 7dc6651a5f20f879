#pragma once
// A GET whose response a frame routine awaits: `auto request = WebRequest::Get(url);
// co_await *request;` then Error() (empty on success) and Text(). Runs on the HTTP client's
// transfer thread.

#include <memory>
#include <string>

#include "engine/AsyncOperation.h"

namespace Velmora {

class WebRequest : public engine::AsyncOperation {
 public:
  static std::shared_ptr<WebRequest> Get(const std::string& url);

  const std::string& Url() const { return url_; }
  // Read once IsDone() is true.
  const std::string& Error() const { return error_; }
  const std::string& Text() const { return text_; }

 private:
  explicit WebRequest(std::string url) : url_(std::move(url)) {}

  std::string url_;
  std::string error_;
  std::string text_;
};

}  // namespace Velmora
