// Fuzzes UI packages: each input is written as a package file among the resources, added, and
// every component it names is made, then its element tree walked. A bad package must fail
// with the package's own errors (std::runtime_error, which PackageError and NestingError are),
// never crash, overflow the stack or make elements without end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "ui/Package.h"

namespace {

const std::filesystem::path kFolder = VELMORA_FUZZ_SCRATCH;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// The elements of a tree, which must end well within the nesting limit.
int Depth(const ui::Element& element) {
  int deepest = 0;
  for (const auto& child : element.Children()) deepest = std::max(deepest, Depth(*child));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetStderrEnabled(false);
  std::filesystem::create_directories(kFolder / "GUI");
  engine::Resources::SetFolder(kFolder.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::Root::Reset();
  std::ofstream(kFolder / "GUI" / "Fuzzed.json", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string name;
  try {
    name = ui::Packages::Add("GUI/Fuzzed");
  } catch (const std::runtime_error&) {
    return 0;
  }
  // The package loaded, so it is a JSON object of bounded depth with a components object.
  const auto description = nlohmann::json::parse(data, data + size);
  for (const auto& [component, ignored] : description["components"].items()) {
    try {
      auto element = ui::Packages::CreateObject(name, component);
      Check(element->Name() == component, "a component's element takes its name");
      Check(Depth(*element) <= ui::Packages::kMaxNesting, "elements nest within the limit");
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      Check(what.starts_with("UI package '"), e.what());
    }
  }
  return 0;
}
