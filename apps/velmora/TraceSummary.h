#pragma once
// Sums up a trace written by `velmora run --trace`: per span name the count, total, mean and
// 99th percentile of the durations, and the slowest frames with the spans that spent the most
// time of their own in them.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

struct TraceSummary {
  struct Row {
    std::string name;
    int64_t count = 0;
    double totalMs = 0, meanMs = 0, p99Ms = 0;
  };
  struct Part {
    std::string name;
    double selfMs = 0;  // time in spans of this name inside the frame, less their own inner spans
  };
  struct Frame {
    int64_t number = -1;
    double ms = 0;
    std::vector<Part> parts;  // most time first
  };
  std::vector<Row> rows;       // most total time first
  std::vector<Frame> slowest;  // slowest first, at most ten
};

// Reads a trace's JSON text (an object with "traceEvents", or a bare array of events); throws
// std::runtime_error when it is not one.
TraceSummary SummariseTrace(const std::string& json);
void PrintTraceSummary(const TraceSummary& summary, std::ostream& out);

}  // namespace cli
