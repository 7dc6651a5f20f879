// Loading one element with N prefixed attributes, against pugixml's parse of the same text
// alone (the floor): the document's own name checks must add time in proportion to N, not
// to N squared, so both fit O(N).

#include <benchmark/benchmark.h>

#include <string>

#include "base/XmlDocument.h"

namespace {

std::string ManyAttributes(int64_t count) {
  std::string xml = "<r xmlns:p=\"urn:p\"";
  for (int64_t i = 0; i < count; ++i) xml += " p:a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return xml + "/>";
}

void ParseOnly(benchmark::State& state) {
  const std::string xml = ManyAttributes(state.range(0));
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
  }
  state.SetComplexityN(state.range(0));
}

void LoadXml(benchmark::State& state) {
  const std::string xml = ManyAttributes(state.range(0));
  for (auto _ : state) {
    base::XmlDocument doc;
    doc.LoadXml(xml);
    benchmark::DoNotOptimize(doc);
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(ParseOnly)
    ->RangeMultiplier(2)
    ->Range(20000, 80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(LoadXml)
    ->RangeMultiplier(2)
    ->Range(20000, 80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
