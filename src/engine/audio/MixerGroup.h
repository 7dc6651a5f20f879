#pragma once
// Mixer groups: named gain stages that sources send their output through. OpenAL has no
// mixer, so a group is a gain multiplied into the gain of every source routed to it. Groups
// are known by name for the whole process; sound banks and scene files name them.

#include <memory>
#include <string>

namespace engine {

class MixerGroup {
 public:
  explicit MixerGroup(std::string name) : name_(std::move(name)) {}

  // The group of that name, made (with gain 1) on first mention. Bundles
  // decode banks on worker threads, so any thread may ask; gains are set on the main thread.
  static std::shared_ptr<MixerGroup> Named(const std::string& name);

  const std::string& Name() const { return name_; }
  float gain = 1;

 private:
  std::string name_;
};

}  // namespace engine
