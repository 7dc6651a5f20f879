/*
 * Posts one request on a detached thread and turns the outcome into fields that a frame routine
 * reads after awaiting it. Send counts the request as in flight and returns at once; the thread
 * splits the address, posts, fills the fields and only then calls Finish. The fields have no lock,
 * so they must not be read before the request is done nor written after Finish.
 */
#include "platform/PostRequest.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <thread>

#include "engine/Application.h"

#include "sdk/Setting.h"

namespace {

// Why a server's certificate was refused: the chain's fault, or else (the chain being good)
// that it names another host.
std::string CertificateProblem(long verifyResult) {
  if (verifyResult != X509_V_OK) return std::string(": ") + X509_verify_cert_error_string(verifyResult);
  return ": the certificate is not for this host";
}

}  // namespace

std::string PostRequest::StatisticsUrl(std::string_view path) {
  return sdk::Setting("statsServer") + std::string(path);
}

std::shared_ptr<PostRequest> PostRequest::Send(const std::string& url, std::string body,
                                               std::string contentType) {
  std::shared_ptr<PostRequest> request(new PostRequest());
  request->StartInBackground();
  // Counted before the thread starts, so InFlight() includes the request by the time Send returns.
  ++inFlight_;
  // Read on the caller's thread and copied into the lambda, so the worker does not touch the
  // settings.
  const std::string caFile = engine::Application::Setting("caFile");
  // Detached: the thread holds the request, so neither outlives the other's use; the
  // time-outs bound its life.
  std::thread([request, url, caFile, body = std::move(body), contentType = std::move(contentType)] {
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
      // HTTPS: the system's certificates, which the client loads itself, and a private CA's.
      SSL_CTX* tls = url.starts_with("https://") ? client.ssl_context() : nullptr;
      if (tls && !caFile.empty() && X509_STORE_load_file(SSL_CTX_get_cert_store(tls), caFile.c_str()) != 1) {
        request->result_ = Result::ConnectionError;
        request->error_ = "cannot read the CA file " + caFile;
      } else if (auto answer = client.Post(pathStart == std::string::npos ? "/" : url.substr(pathStart), body,
                                           contentType.c_str());
                 !answer) {
        request->result_ = Result::ConnectionError;
        request->error_ = "cannot reach the server: " + httplib::to_string(answer.error());
        if (answer.error() == httplib::Error::SSLServerVerification)
          request->error_ += CertificateProblem(client.get_openssl_verify_result());
      } else {
        request->responseCode_ = answer->status;
        request->text_ = answer->body;
        // Only 400 and above is an error: 302 gives Success, 404 ProtocolError. The answer's body
        // is kept in both cases.
        request->result_ = answer->status >= 400 ? Result::ProtocolError : Result::Success;
        if (answer->status >= 400) request->error_ = "HTTP/1.1 " + std::to_string(answer->status);
      }
    }
    request->Finish();
    // Lowered after Finish, so a request still counted may be done already, but one no longer
    // counted is certainly finished.
    --inFlight_;
  }).detach();
  return request;
}
