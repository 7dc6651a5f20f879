#pragma once
// The device-identifier facility: one text made from the machine name, the operating-system
// version and the network hardware addresses. The text is the SHA-256 digest (64 lower-case
// hex digits) of the three components, so that a server never sees the hardware address.

#include <string>

namespace sdk {

class DeviceIdentifier {
 public:
  struct Components {
    std::string machineName;
    std::string osVersion;
    std::string macAddresses;  // every interface's address but loopback's, sorted, comma separated
  };

  static Components ReadComponents();
  static std::string FromComponents(const Components& components);
  static std::string Build() { return FromComponents(ReadComponents()); }
};

}  // namespace sdk
