#pragma once
// What the machine the game runs on reports about itself: model, operating system,
// processor, memory and, once a GL context exists, the graphics device. Each value is read
// once and kept.

#include <functional>
#include <string>

namespace engine {

class SystemInfo {
 public:
  // The hardware vendor's model name, or the processor architecture where none is recorded.
  static const std::string& DeviceModel();
  // The distribution's name and the kernel ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0").
  static const std::string& OperatingSystem();
  static const std::string& ProcessorType();
  static int ProcessorCount();
  // Megabytes of physical memory.
  static int SystemMemorySize();
  // The GL renderer, vendor and version strings; empty while there is no context (nothing
  // here makes one).
  static std::string GraphicsDeviceName();
  static std::string GraphicsDeviceVendor();
  static std::string GraphicsDeviceVersion();

  // The renderer installs where the graphics strings come from.
  enum class GraphicsDetail { Name, Vendor, Version };
  static void SetGraphicsSource(std::function<std::string(GraphicsDetail)> source);
};

}  // namespace engine
