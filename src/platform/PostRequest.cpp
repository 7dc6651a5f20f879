#include "platform/PostRequest.h"

#include <httplib.h>

#include <thread>

#include "sdk/Setting.h"

std::string PostRequest::StatisticsUrl(std::string_view path) {
  return sdk::Setting("statsServer") + std::string(path);
}

std::shared_ptr<PostRequest> PostRequest::Send(const std::string& url, std::string body,
                                               std::string contentType) {
  std::shared_ptr<PostRequest> request(new PostRequest());
  request->StartInBackground();
  ++inFlight_;
  // Detached: the thread holds the request, so neither outlives the other's use; the
  // time-outs bound its life.
  std::thread([request, url, body = std::move(body), contentType = std::move(contentType)] {
    request->AwaitTurn();
    const auto scheme = url.find("://");
    const auto pathStart = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    if (scheme == std::string::npos || scheme == 0) {
      request->result_ = Result::ConnectionError;
      request->error_ = "malformed server address";
    } else {
      httplib::Client client(url.substr(0, pathStart));
      client.set_connection_timeout(5);
      client.set_read_timeout(10);
      client.set_write_timeout(10);
      auto answer = client.Post(pathStart == std::string::npos ? "/" : url.substr(pathStart), body,
                                contentType.c_str());
      if (!answer) {
        request->result_ = Result::ConnectionError;
        request->error_ = "cannot reach the server: " + httplib::to_string(answer.error());
      } else {
        request->responseCode_ = answer->status;
        request->text_ = answer->body;
        request->result_ = answer->status >= 400 ? Result::ProtocolError : Result::Success;
        if (answer->status >= 400) request->error_ = "HTTP/1.1 " + std::to_string(answer->status);
      }
    }
    request->Finish();
    --inFlight_;
  }).detach();
  return request;
}
