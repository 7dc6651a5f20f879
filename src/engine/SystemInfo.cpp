/*
 * Answers questions about the host from Linux system files, uname and sysconf, with the machine
 * architecture or zero standing in where a source gives nothing. The machine facts sit in
 * function-local statics: the first call reads them, concurrent first calls wait for it, and later
 * calls return the same value. The graphics strings are asked for on each call, so they follow the
 * source installed last.
 */
#include "engine/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace engine {
namespace {

std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The value of `key` in a "key: value" or key="value" text, unquoted; "" when absent.
std::string ValueOf(const char* path, const std::string& key, char separator) {
  // A file that cannot be opened fails the first read and gives "", like an absent key.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, key.size(), key) != 0) continue;
    auto at = line.find(separator, key.size());
    // Only blanks may stand between key and separator, so a key that merely starts alike is passed
    // over: "model" does not match "model name\t: X", where the separator is at 11 but the first
    // non-blank at 6.
    if (at == std::string::npos || line.find_first_not_of(" \t", key.size()) != at) continue;
    std::string value = line.substr(at + 1);
    value.erase(0, value.find_first_not_of(" \t\""));
    while (!value.empty() && (value.back() == '"' || value.back() == ' ')) value.pop_back();
    return value;
  }
  return "";
}

utsname Uname() {
  utsname u{};
  uname(&u);
  return u;
}

}  // namespace

const std::string& SystemInfo::DeviceModel() {
  static const std::string model = [] {
    std::string name = FirstLine("/sys/class/dmi/id/product_name");
    return name.empty() ? std::string(Uname().machine) : name;
  }();
  return model;
}

const std::string& SystemInfo::OperatingSystem() {
  static const std::string os = [] {
    utsname u = Uname();
    std::string kernel = std::string(u.sysname) + " " + u.release;
    std::string distribution = ValueOf("/etc/os-release", "PRETTY_NAME", '=');
    return distribution.empty() ? kernel : distribution + ", " + kernel;
  }();
  return os;
}

const std::string& SystemInfo::ProcessorType() {
  static const std::string type = [] {
    std::string name = ValueOf("/proc/cpuinfo", "model name", ':');
    return name.empty() ? std::string(Uname().machine) : name;
  }();
  return type;
}

int SystemInfo::ProcessorCount() {
  // The library may report 0 when the count is unknown.
  static const int count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

int SystemInfo::SystemMemorySize() {
  static const int megabytes = [] {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, reported here as 0. The product is widened first: 4194304 pages
    // of 4096 bytes make 16384 MB.
    return pages > 0 && pageSize > 0
               ? static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024))
               : 0;
  }();
  return megabytes;
}

namespace {

std::function<std::string(SystemInfo::GraphicsDetail)>& graphicsSource() {
  static std::function<std::string(SystemInfo::GraphicsDetail)> source;
  return source;
}

std::string Graphics(SystemInfo::GraphicsDetail detail) {
  return graphicsSource() ? graphicsSource()(detail) : "";
}

}  // namespace

void SystemInfo::SetGraphicsSource(std::function<std::string(GraphicsDetail)> source) {
  graphicsSource() = std::move(source);
}

std::string SystemInfo::GraphicsDeviceName() {
  return Graphics(GraphicsDetail::Name);
}
std::string SystemInfo::GraphicsDeviceVendor() {
  return Graphics(GraphicsDetail::Vendor);
}
std::string SystemInfo::GraphicsDeviceVersion() {
  return Graphics(GraphicsDetail::Version);
}

}  // namespace engine
