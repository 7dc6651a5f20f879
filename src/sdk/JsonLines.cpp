/*
 * Appends JSON records to a file, opening it anew for each one, and reads the wall clock.
 */
#include "sdk/JsonLines.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/Log.h"

namespace sdk {

void JsonLines::Append(const nlohmann::ordered_json& record) {
  // Invalid UTF-8 is replaced, as dump would otherwise throw; indent -1 keeps the record on one
  // line.
  std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  out << line;
  out.flush();
  if (!out) engine::Log::Error("cannot append to " + path_);
}

double UnixTimeNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

}  // namespace sdk
