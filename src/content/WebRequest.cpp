/*
 * Wraps an HTTP fetch as an awaitable operation; the callback's shared pointer keeps the request
 * alive until the response arrives.
 */
#include "content/WebRequest.h"

#include "content/HttpClient.h"

namespace Velmora {

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
  std::shared_ptr<WebRequest> request(new WebRequest(url));
  request->StartInBackground();
  HttpClient::Get().Fetch(url, [request](HttpClient::Result result) {
    request->error_ = std::move(result.error);
    request->text_ = std::move(result.body);
    // Comes last, so a waiting routine finds both fields filled.
    request->Finish();
  });
  return request;
}

}  // namespace Velmora
