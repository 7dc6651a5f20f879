// Statistics posts to an HTTPS server whose certificate a private CA made: taken once the CA
// file is set, refused with the reason without it or when the certificate names another host.

#include "platform/PostRequest.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "support/TestCertificates.h"

namespace {

namespace fs = std::filesystem;

// An HTTPS server on 127.0.0.1 that answers every POST with "ok".
class TlsServer {
 public:
  // The port is bound on the calling thread, so port_ is set before the listening thread starts
  // and Address() is usable as soon as the constructor returns. Waiting until the server runs also
  // matters for the destructor, as stop() acts only on a running server.
  explicit TlsServer(const testsupport::TestCa::Issued& certificate)
      : server_(certificate.cert.c_str(), certificate.key.c_str()) {
    server_.Post(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The lambda holds this, so the object must stay in place while the thread runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    // stop() makes listen_after_bind return, which lets the join end. Without the join, destroying
    // a joinable std::thread would terminate the process.
    server_.stop();
    thread_.join();
  }
  std::string Address() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Sends one post and polls until it is done, for 20000 waits of 1 ms, so at least 20 s before it
// gives up. The request is returned even then, with a failed expectation, as a function that
// returns a value cannot use ASSERT.
std::shared_ptr<PostRequest> Post(const std::string& url) {
  auto request = PostRequest::Send(url + "/stat.Events/PlayerEvent", "{}", "application/json");
  for (int i = 0; i < 20000 && !request->IsDone(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(request->IsDone());
  return request;
}

TEST(PostRequestTest, AnHttpsPostTrustsTheSystemsCertificatesAndTheCaFileAndSaysWhyItRefusesOne) {
  const fs::path folder = fs::temp_directory_path() / ("velmora-post-request-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const testsupport::TestCa ca(folder);
  TlsServer server(ca.Issue("stats", "IP:127.0.0.1"));
  TlsServer misnamed(ca.Issue("other", "DNS:stats.example.org"));

  engine::Application::SetSetting("caFile", "");
  // Sent before the test CA's file is set, so nothing vouches for the issuer, and the error has to
  // carry the TLS library's own reason.
  auto unknownCa = Post(server.Address());
  EXPECT_EQ(unknownCa->result(), PostRequest::Result::ConnectionError);
  EXPECT_NE(unknownCa->error().find("unable to get local issuer certificate"), std::string::npos)
      << unknownCa->error();

  // Same server as before with only the setting changed, so the success comes from the CA file. It
  // also shows that a new value counts for the next request.
  engine::Application::SetSetting("caFile", ca.CertFile().string());
  auto trusted = Post(server.Address());
  EXPECT_EQ(trusted->result(), PostRequest::Result::Success) << trusted->error();
  EXPECT_EQ(trusted->responseCode(), 200);
  EXPECT_EQ(trusted->text(), "ok");

  // The CA file is still set, so the issuer is accepted and only the host name can be the reason
  // for the refusal.
  auto otherHost = Post(misnamed.Address());
  EXPECT_EQ(otherHost->result(), PostRequest::Result::ConnectionError);
  EXPECT_NE(otherHost->error().find("not for this host"), std::string::npos) << otherHost->error();

  // Goes to the server that was just accepted: an unreadable CA file must fail the post with its
  // own message, not be passed over.
  engine::Application::SetSetting("caFile", (folder / "missing.pem").string());
  auto missingFile = Post(server.Address());
  EXPECT_EQ(missingFile->result(), PostRequest::Result::ConnectionError);
  EXPECT_NE(missingFile->error().find("cannot read the CA file"), std::string::npos) << missingFile->error();

  // Settings outlive the test, so the path is cleared before its folder is deleted.
  engine::Application::SetSetting("caFile", "");
  fs::remove_all(folder);
}

}  // namespace
