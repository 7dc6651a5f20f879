// Loading a 20 MB world table file (made by the writer) against the MD5 of the same bytes,
// which the header check computes anyway: the load is aimed at no more than 2.5x the MD5.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <optional>
#include <random>
#include <string>

#include "tables/Config.h"
#include "tables/TableWriter.h"

namespace {

// Builds one table file of about 20 MiB in memory and times two things on it: an MD5 over its
// bytes and a full load into a fresh table::Config. WorldFile makes the rows with AddRows, writes
// them with WriteTableSet and keeps the bytes in a static that both benchmarks share, so their
// times are for the same input. The row content comes from one generator with a fixed seed, so
// adding, removing or reordering a draw changes the file and the results measured on it.
constexpr size_t kTargetBytes = 20u << 20;

// The length runs from minLength to maxLength inclusive: for 4 and 16 it is 4 + random() % 13. A
// maxLength one below minLength would make the divisor zero. Remainders of the raw generator
// output give the same text with any standard library, which the std distributions do not promise.
std::string Word(std::mt19937& random, size_t minLength, size_t maxLength) {
  std::string text(minLength + random() % (maxLength - minLength + 1), 'a');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

std::vector<int32_t> Numbers(std::mt19937& random, size_t maxCount) {
  // The + 1 makes maxCount itself possible and keeps the divisor above zero when maxCount is 0. An
  // empty list is a possible result too.
  std::vector<int32_t> numbers(random() % (maxCount + 1));
  for (auto& n : numbers) n = static_cast<int32_t>(random() % 100000);
  return numbers;
}

std::vector<std::string> Words(std::mt19937& random, size_t maxCount) {
  std::vector<std::string> words(random() % (maxCount + 1));
  for (auto& w : words) w = Word(random, 4, 24);
  return words;
}

// Rows shaped like a game's world tables: mostly sites, with short names and short lists.
void AddRows(table::Config& root, std::mt19937& random, int32_t& id, int count) {
  // id is the caller's counter, so a second call continues behind the first and no area or terrain
  // ID repeats. Each pass adds 11 rows: 1 area, 6 sites, 3 sub-areas and 1 terrain.
  for (int i = 0; i < count; ++i, ++id) {
    root.AreaConfig.push_back({.ID = id,
                               .ContinentID = id % 7,
                               .AreaName = Word(random, 4, 16),
                               .List = 3,
                               .award = Words(random, 3),
                               .FirstSubArea = id * 10});
    // The factor 10 leaves ten IDs per area, so s must stay below 10: area 12 gets sites 120 to
    // 125, and area 13 starts at 130.
    for (int s = 0; s < 6; ++s)
      root.SiteConfig.push_back({.ID = id * 10 + s,
                                 .SiteName = Word(random, 4, 20),
                                 .SubAreaID = id,
                                 .UnlockCondition = s,
                                 .passenger = Numbers(random, 6),
                                 .terrain = s % 4,
                                 .Initial_level = 1,
                                 .maxLevel = 20,
                                 .levelCost = Numbers(random, 10),
                                 .levelReward = Numbers(random, 10),
                                 .SiteFuntion = Numbers(random, 3),
                                 .GoodsList = Words(random, 4),
                                 .NPCList = Numbers(random, 3),
                                 .Demand = Numbers(random, 4),
                                 .DemandReward1 = Words(random, 2),
                                 .SiteSize = 2,
                                 .Offset = Words(random, 2)});
    // The first of these IDs is id * 10, the value stored in the area's FirstSubArea.
    for (int s = 0; s < 3; ++s)
      root.SubAreaConfig.push_back({.ID = id * 10 + s,
                                    .AreaID = id,
                                    .order = s,
                                    .SubAreaName = Word(random, 4, 16),
                                    .unlockTrain = Numbers(random, 3),
                                    .Icon = Word(random, 8, 24),
                                    .UnlockContent = Words(random, 3),
                                    .Item = Numbers(random, 5),
                                    .RareItem = Words(random, 2),
                                    .ItemofOrdertask = Numbers(random, 4),
                                    .score = 100,
                                    .unlockPos = Numbers(random, 3)});
    root.TerrainConfig.push_back({.ID = id,
                                  .Type = id % 5,
                                  .Name = Word(random, 4, 12),
                                  .color = {0.25f, 0.5f, 0.75f, 1.0f},
                                  .layers = Numbers(random, 4),
                                  .minmap = Words(random, 2)});
  }
}

struct Fixture {
  std::vector<uint8_t> file;
  size_t rows = 0;
};

const Fixture& WorldFile() {
  static const Fixture fixture = [] {
    std::mt19937 random(7);
    int32_t id = 1;
    table::Config probe;
    AddRows(probe, random, id, 200);
    // Average file size of one pass, with the header and other fixed parts spread over the 200
    // passes.
    const size_t perGroup = table::WriteTableSet(probe).size() / 200;
    table::Config root = std::move(probe);
    // The 200 measured passes stay in root and count towards the target. At 2,000 bytes a pass,
    // 20,971,520 / 2,000 gives 10,485 passes, so 10,285 more are added.
    AddRows(root, random, id, static_cast<int>(kTargetBytes / perGroup) - 200);
    Fixture f;
    f.file = table::WriteTableSet(root);
    f.rows = root.AreaConfig.size() + root.SiteConfig.size() + root.SubAreaConfig.size() +
             root.TerrainConfig.size();
    return f;
  }();
  return fixture;
}

void BM_Md5(benchmark::State& state) {
  // Fetched ahead of the loop, so that building the file on the first call is not timed.
  const auto& file = WorldFile().file;
  unsigned char md5[16];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(file.data(), file.size(), md5, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(md5);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);

// Header check (with its MD5), every row read, every table indexed by ID.
void BM_LoadWorldTable(benchmark::State& state) {
  const Fixture& fixture = WorldFile();
  for (auto _ : state) {
    // Held in an optional so that each iteration loads into an empty Config and can destroy it at
    // a chosen point.
    std::optional<table::Config> root(std::in_place);
    table::TableStream stream(std::span<const uint8_t>(fixture.file));
    if (table::LoadTableSet(stream, *root) != table::HeaderResult::Ok)
      state.SkipWithError("header check failed");
    benchmark::DoNotOptimize(root->SiteConfig.data());
    state.PauseTiming();  // freeing the rows is not part of loading them
    // Without this the rows would be freed at the end of the scope, after the timer has resumed.
    root.reset();
    state.ResumeTiming();
  }
  // The same byte count as in BM_Md5, so the two rates compare directly: a load taking 2.5 times
  // the MD5 shows 0.4 of its bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.file.size()));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * fixture.rows), benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(fixture.rows);
  state.counters["MB"] = static_cast<double>(fixture.file.size()) / (1 << 20);
}
BENCHMARK(BM_LoadWorldTable)->Unit(benchmark::kMillisecond);

}  // namespace
