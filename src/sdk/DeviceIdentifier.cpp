/*
 * Gathers three facts about the machine and hashes them into one text. A source that cannot be
 * read leaves its component empty instead of failing, and equal components give an equal
 * identifier.
 */
#include "sdk/DeviceIdentifier.h"

#include <openssl/evp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sdk {

DeviceIdentifier::Components DeviceIdentifier::ReadComponents() {
  Components c;
  // One byte more than gethostname may fill, so the name stays zero-terminated even when cut
  // short.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) c.machineName = host;
  utsname system{};
  if (uname(&system) == 0) c.osVersion = std::string(system.sysname) + " " + system.release;
  std::vector<std::string> addresses;
  std::error_code ec;
  // With ec given, a missing folder yields an empty range instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    if (entry.path().filename() == "lo") continue;
    std::ifstream in(entry.path() / "address");
    std::string address;
    if (std::getline(in, address) && !address.empty()) addresses.push_back(address);
  }
  // Directory order is unspecified; unsorted, the same interfaces could give another digest.
  std::sort(addresses.begin(), addresses.end());
  for (const auto& a : addresses) c.macAddresses += (c.macAddresses.empty() ? "" : ",") + a;
  return c;
}

std::string DeviceIdentifier::FromComponents(const Components& components) {
  // A separator that cannot occur in the components keeps ("ab","c") apart from ("a","bc").
  const std::string text =
      components.machineName + '\n' + components.osVersion + '\n' + components.macAddresses;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xA7 becomes "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace sdk
