// The development statistics server on loopback, in process and as `velmora serve stats`:
// what it accepts and stores, the chosen answers for retry tests, and secrets kept out.

#include "platform/DevStatsServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "PlatformTestSupport.h"

using namespace platformtest;

namespace {

// A loopback TCP connection that sends what it is given and then nothing more.
class IdleClient {
 public:
  IdleClient(uint16_t port, const std::string& start) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::send(fd_, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size());
  }
  ~IdleClient() { ::close(fd_); }
  IdleClient(const IdleClient&) = delete;
  IdleClient& operator=(const IdleClient&) = delete;
  bool Connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

class DevStatsServerTest : public PlatformTest {
 protected:
  int Post(const std::string& path, const std::string& body) {
    httplib::Client client(server->Address());
    client.set_read_timeout(30, 0);
    auto answer = client.Post(path, body, "application/json");
    return answer ? answer->status : -1;
  }
};

TEST_F(DevStatsServerTest, StoresAndReportsEveryRequestWithTheSecretRedacted) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  // Port 0 lets the system pick a free port, which Address then gives to Post, so test runs do not
  // collide.
  server = std::make_unique<DevStatsServer>(DevStatsServer::Settings{0, (dir / "stats.db").string()},
                                            [&](const std::string& line) {
                                              // The server handles requests away from the test
                                              // thread, so the lines are guarded here and again
                                              // when they are read below.
                                              std::lock_guard lock(linesLock);
                                              lines.push_back(line);
                                            });
  EXPECT_EQ(Post("/stat.Events/PlayerEvent", R"({"event_name":"stage_3","event_time":1700000000})"), 200);
  EXPECT_EQ(Post("/google/platform.Auth/Token", R"({"id":"abc","secret":"hunter2","token":""})"), 200);
  EXPECT_EQ(Post("/stat.Events/PlayerEvent", R"({"event_name":"broken)"), 400);
  EXPECT_EQ(Post("/elsewhere", "{}"), 404);

  const auto records = server->Records();
  // Four requests were sent, but the unknown path is answered with 404 and leaves no record and no
  // log line.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].body, R"({"event_name":"stage_3","event_time":1700000000})");
  EXPECT_EQ(records[1].body, R"({"id":"abc","secret":"<redacted>","token":""})");
  EXPECT_EQ(records[2].status, 400);
  // A body that does not parse cannot have its secret field redacted, so the record keeps the 400
  // without the text that was sent.
  EXPECT_EQ(records[2].body.find("broken"), std::string::npos);
  std::lock_guard lock(linesLock);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            R"(POST /google/platform.Auth/Token {"id":"abc","secret":"<redacted>","token":""} -> 200)");
  for (const auto& line : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST_F(DevStatsServerTest, AChosenStatusAnswersTheFirstRequestsThenTwoHundred) {
  StartServer(503, 2);
  std::vector<int> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(Post("/stat.Events/PlayerEvent", R"({"event_name":"e"})"));
  // With a status of 503 and a count of 2, requests one and two get 503, and three and four get
  // 200.
  EXPECT_EQ(answers, (std::vector<int>{503, 503, 200, 200}));
  EXPECT_EQ(server->Records().at(1).status, 503);
}

TEST_F(DevStatsServerTest, TheCommandListsTheStoredRequestsAndChecksItsArguments) {
  StartServer();
  Post("/stat.Events/PlayerEvent", R"({"event_name":"level_up","event_time":1})");
  // Ends the server before the command opens the same database, so the listing can only come from
  // what was stored on disk.
  server.reset();
  int code = 0;
  EXPECT_EQ(RunVelmora({"serve", "stats", "--list", "--db", (dir / "stats.db").string()}, &code, true),
            "POST /stat.Events/PlayerEvent {\"event_name\":\"level_up\",\"event_time\":1} -> 200\n");
  EXPECT_EQ(code, 0);
  EXPECT_NE(RunVelmora({"serve", "stats", "--help"}, &code, true).find("--status"), std::string::npos);
  EXPECT_EQ(code, 0);
  // A count without a status has no answer to repeat, so it is refused; 42 below is refused
  // because HTTP statuses have three digits. Both must also end with a nonzero exit code.
  EXPECT_NE(RunVelmora({"serve", "stats", "--count", "2"}, &code, true).find("--count needs --status"),
            std::string::npos);
  EXPECT_NE(code, 0);
  EXPECT_NE(
      RunVelmora({"serve", "stats", "--status", "42"}, &code, true).find("--status must be an HTTP status"),
      std::string::npos);
  EXPECT_NE(code, 0);
}

TEST_F(DevStatsServerTest, RefusesOversizedAndDeeplyNestedBodiesAndGoesOn) {
  StartServer();
  auto nested = [](int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += "{\"a\":";
    return body + "1" + std::string(depth, '}');
  };
  const std::string tooBig = "{\"event_name\":\"" + std::string(StatsRequests::kMaxBodyBytes, 'x') + "\"}";
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {nested(StatsRequests::kMaxJsonDepth), 200},
      {nested(StatsRequests::kMaxJsonDepth + 1), 400},
      {"[" + nested(20) + "," + nested(StatsRequests::kMaxJsonDepth) + "]", 400},
      {nested(60000), 413},  // about 400 KB
      {tooBig, 413},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Post("/stat.Events/PlayerEvent", c.body), c.status) << c.body.substr(0, 80);
  StatsRequests requests((dir / "direct.db").string(), 200, -1, nullptr);
  EXPECT_EQ(requests.Accept("/stat.Events/PlayerEvent", nested(100000)), 413);
  EXPECT_EQ(requests.Accept("/stat.Events/PlayerEvent", nested(5000)), 400);
  EXPECT_EQ(requests.Records().at(1).body, "(JSON nested deeper than 32 levels, 30001 bytes)");
  EXPECT_EQ(Post("/stat.Events/PlayerEvent", R"({"event_name":"after"})"), 200);
}

TEST_F(DevStatsServerTest, IdleConnectionsDoNotHoldUpANormalRequest) {
  StartServer();
  std::vector<std::unique_ptr<IdleClient>> idle;
  for (int i = 0; i < 600; ++i)
    idle.push_back(std::make_unique<IdleClient>(server->Port(), i % 2 ? "POST /stat.Events/Pl" : ""));
  for (const auto& client : idle) ASSERT_TRUE(client->Connected());
  // Far below what the idle clients would cost if each held a shared worker for its timeout.
  httplib::Client client(server->Address());
  client.set_connection_timeout(20, 0);
  client.set_read_timeout(20, 0);
  auto answer = client.Post("/stat.Events/PlayerEvent", R"({"event_name":"prompt"})", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(DevStatsServerTest, SaysWhyThePortCannotBeBound) {
  // A port another program listens on, without letting anyone share it.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  int code = 0;
  const std::string out =
      RunVelmora({"serve", "stats", "--port", port, "--db", (dir / "stats.db").string()}, &code, true);
  ::close(holder);
  EXPECT_NE(out.find("cannot listen on 127.0.0.1:" + port + ": Address already in use"), std::string::npos)
      << out;
  EXPECT_NE(code, 0);
}

}  // namespace
