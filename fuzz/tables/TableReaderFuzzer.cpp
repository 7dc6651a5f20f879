// Fuzzes the table reader with the world and art table sets. Each input is read twice: as a
// whole file, and as the body of a file whose header is valid (so that the digest check lets
// the body through). Damaged input must fail with the reader's own messages only, and a set
// that loads must write and read back to the same content.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tables/ArtConfig.h"
#include "tables/Config.h"
#include "tables/TableJson.h"
#include "tables/TableWriter.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

std::vector<uint8_t> WithValidHeader(std::span<const uint8_t> body) {
  std::vector<uint8_t> file;
  auto put = [&file](const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    file.insert(file.end(), bytes, bytes + size);
  };
  auto putString = [&put](std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    put(&length, 4);
    put(text.data(), text.size());
  };
  putString("TT");
  const int32_t version = table::TableReader::kVersion;
  put(&version, 4);
  putString(table::Config::GetBuildID());
  putString(table::Digest(body));
  put(body.data(), body.size());
  return file;
}

template <class Root>
void LoadAndCheck(std::span<const uint8_t> bytes) {
  // A copy of exactly the input's size, so that the address sanitizer sees any overread.
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  table::TableStream stream(std::move(exact));
  Root root;
  try {
    if (table::LoadTableSet(stream, root) != table::HeaderResult::Ok) return;
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    Check(what == "Out of struct bound" || what.starts_with("duplicate "), e.what());
    return;
  }
  const std::string json = table::ToJson(root).dump();
  std::vector<uint8_t> again = table::WriteTableSet(root);
  table::TableStream second(std::move(again));
  Root reloaded;
  Check(table::LoadTableSet(second, reloaded) == table::HeaderResult::Ok, "written set loads");
  Check(table::ToJson(reloaded).dump() == json, "written set reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  LoadAndCheck<table::Config>(input);
  const std::vector<uint8_t> file = WithValidHeader(input);
  LoadAndCheck<table::Config>(file);
  LoadAndCheck<table::ArtConfig>(file);
  return 0;
}
