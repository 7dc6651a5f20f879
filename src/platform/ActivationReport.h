#pragma once
// The device activation report: on every start, once the network is reachable, the device
// identifier goes to the statistics server's token endpoint, retried until it answers 200 or
// ten attempts were made. Body, compact, keys in this order:
//   {"id":"<identifier>","secret":"<activationSecret>","token":"","channel_id":1,"brand_model":""}

#include <string>

#include "engine/Routine.h"

class ActivationReport {
 public:
  static constexpr int kMaxAttempts = 10;

  // The frame routine the main host starts at the end of its start step.
  static engine::Routine Run();
  static std::string Body(const std::string& identifier, const std::string& secret);
};
