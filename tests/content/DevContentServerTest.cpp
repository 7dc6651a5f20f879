// The development content server, spoken to over raw sockets so that requests reach it
// byte for byte: files with their lengths, missing files, refused paths and methods.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/DevContentServer.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// A status of 0 means that no complete answer came: the connection was refused, or the header
// never ended.
struct RawResponse {
  int status = 0;
  std::string headers;
  std::string body;
};

// Sends one request on a connection of its own. The target goes into the request line unchanged,
// so "/../secret" and "%2e%2e" reach the server as written, where a client library might tidy them
// first.
RawResponse Send(uint16_t port, const std::string& method, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  RawResponse response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return response;
  }
  // Connection: close makes the server hang up after its answer. The receive loop below ends on
  // that, as it reads no Content-Length.
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), 0);
  std::string raw;
  char buffer[65536];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  size_t end = raw.find("\r\n\r\n");
  // "HTTP/1.1 200" is 12 characters: the status digits start at index 9, after "HTTP/1.1" and a
  // space.
  if (raw.size() < 12 || end == std::string::npos) return response;
  response.status = std::stoi(raw.substr(9, 3));
  response.headers = raw.substr(0, end);
  response.body = raw.substr(end + 4);
  return response;
}

// Looks for the name just after a line break, so the status line and the middle of other names
// cannot match. Letter case counts, and an absent header gives "".
std::string Header(const RawResponse& response, const std::string& name) {
  size_t at = response.headers.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // Skips the leading line break, the name and ": ", which is 2 + 14 + 2 = 18 characters for
  // Content-Length.
  at += name.size() + 4;
  // The last header has no line break after it, since Send cut the text there. The search then
  // gives npos, and substr stops at the end of the text.
  return response.headers.substr(at, response.headers.find("\r\n", at) - at);
}

class DevContentServerTest : public ::testing::Test {
 protected:
  TempDir outside;
  TempDir root;
  // 3,145,728 + 4 bytes, far more than one 65536-byte read can return. The different ending shows
  // that the last bytes arrived too.
  std::string big = std::string(3 << 20, 'b') + "tail";

  void SetUp() override {
    WriteFile(outside / "secret", "do not serve");
    WriteFile(root / "res_version", "{}");
    WriteFile(root / "res_version.sig", "velmora-content-signature 1\n");
    WriteFile(root / "Android/a.bundle", big);
    WriteFile(root / "Android/empty", "");
    // The link's own path lies inside the root and has no dots in it, so a check of the path's
    // text alone would let it through.
    fs::create_symlink(outside / "secret", root / "link-out");
  }
};

TEST_F(DevContentServerTest, ServesTheFolderOnAPickedPortAndRefusesEverythingElse) {
  DevContentServer server(root.Path());
  ASSERT_GT(server.Port(), 0);
  EXPECT_EQ(server.Address(), "http://127.0.0.1:" + std::to_string(server.Port()));

  auto file = Send(server.Port(), "GET", "/Android/a.bundle");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(Header(file, "Content-Length"), std::to_string(big.size()));
  EXPECT_EQ(file.body, big);
  auto empty = Send(server.Port(), "GET", "/Android/empty");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(Header(empty, "Content-Length"), "0");
  // HEAD must announce the 2 bytes of "{}" without sending them.
  auto head = Send(server.Port(), "HEAD", "/res_version");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(Header(head, "Content-Length"), "2");
  EXPECT_TRUE(head.body.empty());
  // A signature is a file like any other.
  EXPECT_EQ(Send(server.Port(), "GET", "/res_version.sig").body, "velmora-content-signature 1\n");

  struct Case {
    std::string method;
    std::string target;
    int status;
  } cases[] = {
      {"GET", "/missing", 404},
      {"GET", "/", 404},
      {"GET", "/Android", 404},
      {"GET", "/../secret", 403},
      {"GET", "/%2e%2e/secret", 403},
      {"GET", "/Android/../../secret", 403},
      {"GET", "/Android/%2E%2E%2F%2E%2E%2Fsecret", 403},
      {"GET", "/Android//a.bundle", 403},
      {"GET", "/link-out", 403},
      {"POST", "/res_version", 405},
      {"PUT", "/res_version", 405},
      {"DELETE", "/res_version", 405},
  };
  // The body is checked apart from the status, so an answer with the right code that still carries
  // the outside file's text fails as well.
  for (const auto& c : cases) {
    auto response = Send(server.Port(), c.method, c.target);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(response.body.find("do not serve"), std::string::npos) << c.target;
  }
}

TEST_F(DevContentServerTest, AFolderThatIsNotThereIsRefusedAndStopEndsServing) {
  EXPECT_THROW(DevContentServer(root / "none"), std::invalid_argument);
  DevContentServer server(root.Path());
  // Kept before Stop, so that the request below does not depend on what a stopped server reports
  // as its port.
  uint16_t port = server.Port();
  server.Stop();
  EXPECT_EQ(Send(port, "GET", "/res_version").status, 0);
}

TEST_F(DevContentServerTest, ABusyPortIsRefused) {
  DevContentServer first(root.Path());
  try {
    DevContentServer second(root.Path(), first.Port());
    ADD_FAILURE() << "a second server listens on port " << first.Port();
  } catch (const std::runtime_error& e) {
    // The system's own text for the failed bind must survive into the exception.
    EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
  }
  // The failed second constructor must leave the first server answering.
  EXPECT_EQ(Send(first.Port(), "GET", "/res_version").body, "{}");
}

TEST_F(DevContentServerTest, StopClosesIdleKeptAliveConnectionsAtOnce) {
  DevContentServer server(root.Path());
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Without a Connection header, HTTP/1.1 keeps the connection open after the answer.
  std::string request = "GET /res_version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), 0);
  std::string raw;
  char buffer[4096];
  // The answer may come in pieces, so reading goes on until the body "{}" follows the header's
  // blank line.
  while (raw.find("\r\n\r\n{}") == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << "the server closed a kept-alive connection: " << raw;
    raw.append(buffer, static_cast<size_t>(n));
  }

  // The connection now idles in its keep-alive wait, which lasts seconds.
  auto start = std::chrono::steady_clock::now();
  server.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // 0 is an orderly close by the server; a reset would give -1.
  EXPECT_EQ(::recv(fd, buffer, sizeof buffer, 0), 0);
  ::close(fd);
}

}  // namespace
