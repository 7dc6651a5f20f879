// The device activation report against a real statistics server: one request on a 200,
// ten 3 s apart on errors, ten back to back on other answers, growing waits for the
// network, and a body that carries the identifier's digest and never the raw components.

#include "platform/ActivationReport.h"

#include <regex>

#include "PlatformTestSupport.h"
#include "sdk/DeviceIdentifier.h"

using namespace platformtest;

namespace {

struct Host : engine::Component {};

class ActivationReportTest : public PlatformTest {
 protected:
  void Start() {
    object = engine::SceneObject::Create("Main");
    object->AddComponent<Host>()->StartRoutine(ActivationReport::Run());
  }
  // Steps until the server has `count` requests (or 120 s of game time went by) and returns
  // the game time at which each arrived.
  std::vector<double> RequestTimes(size_t count) {
    std::vector<double> times;
    while (times.size() < count && engine::Time::time < 120) {
      Step();
      for (size_t seen = server->Records().size(); times.size() < seen;) times.push_back(engine::Time::time);
    }
    return times;
  }
  // Steps 10 s more and checks that nothing else arrived.
  void ExpectNoMoreAfter(size_t count) {
    StepUntil(engine::Time::time + 10);
    EXPECT_EQ(server->Records().size(), count);
  }

  std::shared_ptr<engine::SceneObject> object;
};

TEST_F(ActivationReportTest, AReachableNetworkAndA200SendOneRequestAndLogTheIdentifier) {
  StartServer();
  engine::Application::SetSetting("activationSecret", "wxyz");
  Start();
  auto times = RequestTimes(1);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0], 0.125) << "sent in the first frame, without a wait";
  ExpectNoMoreAfter(1);

  const std::string id = sdk::DeviceIdentifier::Build();
  EXPECT_EQ(log.LinesWith("[deviceId cs]"), std::vector<std::string>{"[deviceId cs]" + id});
  const auto record = server->Records().at(0);
  EXPECT_EQ(record.path, "/google/platform.Auth/Token");
  EXPECT_EQ(record.body,
            R"({"id":")" + id + R"(","secret":"<redacted>","token":"","channel_id":1,"brand_model":""})");
  // Neither the secret nor a hardware component reaches any log line.
  const auto components = sdk::DeviceIdentifier::ReadComponents();
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.find("wxyz"), std::string::npos) << line;
    EXPECT_EQ(line.find(components.machineName), std::string::npos) << line;
    if (!components.macAddresses.empty()) {
      EXPECT_EQ(line.find(components.macAddresses), std::string::npos) << line;
    }
  }
}

TEST_F(ActivationReportTest, TheBodyIsCompactJsonInOrderWhateverTheIdentifierHolds) {
  EXPECT_EQ(ActivationReport::Body("a\"b\\c", "pass"),
            R"({"id":"a\"b\\c","secret":"pass","token":"","channel_id":1,"brand_model":""})");
  EXPECT_TRUE(nlohmann::json::accept(ActivationReport::Body("\"}", "\n")));
}

TEST_F(ActivationReportTest, ErrorAnswersAreRetriedTenTimesThreeSecondsApart) {
  StartServer(500);
  Start();
  auto times = RequestTimes(10);
  ASSERT_EQ(times.size(), 10u);
  for (size_t i = 1; i < times.size(); ++i) {
    // The wait of 3 s, plus the frame in which the answer is seen.
    EXPECT_GE(times[i] - times[i - 1], 3.0) << "request " << i + 1;
    EXPECT_LE(times[i] - times[i - 1], 3.25) << "request " << i + 1;
  }
  ExpectNoMoreAfter(10);
  EXPECT_TRUE(log.LinesWith("[deviceId cs]").empty());
}

TEST_F(ActivationReportTest, OtherAnswersAreRetriedTenTimesBackToBack) {
  StartServer(204);
  Start();
  auto times = RequestTimes(10);
  ASSERT_EQ(times.size(), 10u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i] - times[i - 1], 0.25) << "request " << i + 1;
  ExpectNoMoreAfter(10);
  EXPECT_TRUE(log.LinesWith("[deviceId cs]").empty());
}

TEST_F(ActivationReportTest, AnUnreachableNetworkIsWaitedForThreeThenSixSeconds) {
  StartServer();
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Start();
  StepUntil(4);  // the checks at 0 s and 3 s found no network
  EXPECT_TRUE(server->Records().empty());
  engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrier);
  auto times = RequestTimes(1);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_GE(times[0], 9.0);
  EXPECT_LE(times[0], 9.25);
}

TEST_F(ActivationReportTest, AnUnreachableServerIsTriedTenTimesAndTheRoutineEnds) {
  StartServer();
  const std::string address = server->Address();
  server.reset();  // nothing listens there any more
  engine::Application::SetSetting("statsServer", address);
  Start();
  StepUntil(40);
  EXPECT_EQ(engine::World::Get().RoutineCount(), 0u);
  EXPECT_TRUE(log.LinesWith("[deviceId cs]").empty());
}

}  // namespace
