#pragma once
// Turns boolean switches (the log's levels, say) on for a scope and gives them back their old
// values at its end, also when an ASSERT leaves the test early.

#include <initializer_list>
#include <utility>
#include <vector>

namespace testsupport {

class SwitchesOn {
 public:
  explicit SwitchesOn(std::initializer_list<bool*> switches) {
    for (bool* s : switches) {
      kept_.emplace_back(s, *s);
      *s = true;
    }
  }
  ~SwitchesOn() {
    for (auto& [s, old] : kept_) *s = old;
  }
  SwitchesOn(const SwitchesOn&) = delete;
  SwitchesOn& operator=(const SwitchesOn&) = delete;

 private:
  std::vector<std::pair<bool*, bool>> kept_;
};

}  // namespace testsupport
