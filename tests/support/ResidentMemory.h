#pragma once
// The resident memory of this test process, for tests that a repeated operation gives back what
// it takes (a leak shows as growth over thousands of runs; one run's noise does not).

#include <fstream>
#include <string>

namespace testsupport {

// VmRSS of /proc/self/status, in kB.
inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key && key != "VmRSS:") status.ignore(1 << 16, '\n');
  status >> kb;
  return kb;
}

}  // namespace testsupport
