/*
 * Reports the device identifier to the statistics server from a frame routine, which first waits
 * for a network and then posts the text from Body until a 200 arrives or the attempts run out.
 */
#include "platform/ActivationReport.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"
#include "platform/PostRequest.h"
#include "sdk/DeviceIdentifier.h"
#include "sdk/Setting.h"

std::string ActivationReport::Body(const std::string& identifier, const std::string& secret) {
  // ordered_json keeps the keys as listed; the plain json type would sort them.
  nlohmann::ordered_json body = {
      {"id", identifier}, {"secret", secret}, {"token", ""}, {"channel_id", 1}, {"brand_model", ""}};
  return body.dump();
}

engine::Routine ActivationReport::Run() {
  int32_t counter = 0;
  // Checks again after 3, 6, 9, ... seconds without an upper limit; these waits use up none of the
  // attempts.
  while (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
    counter += 1;
    co_await engine::Wait::Seconds(counter * 3.0);
  }
  const std::string url = PostRequest::StatisticsUrl("/google/platform.Auth/Token");
  int32_t reTry = 0;
  while (reTry < kMaxAttempts) {
    reTry += 1;
    // Built anew for every attempt, as the facility may see the network change.
    const std::string identifier = sdk::DeviceIdentifier::Build();
    auto webRequest =
        PostRequest::Send(url, Body(identifier, sdk::Setting("activationSecret")), "application/json");
    co_await *webRequest;
    const auto result = webRequest->result();
    if (result == PostRequest::Result::ConnectionError || result == PostRequest::Result::ProtocolError) {
      co_await engine::Wait::Seconds(3);
    } else if (webRequest->responseCode() == 200) {
      // Moving the counter to the limit ends the loop.
      reTry = kMaxAttempts;
      engine::Log::Info("[deviceId cs]" + identifier);
    }
  }
}
