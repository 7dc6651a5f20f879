// The device identifier: a SHA-256 digest of the three components, which never appear in it.

#include "sdk/DeviceIdentifier.h"

#include <gtest/gtest.h>

#include <regex>

using sdk::DeviceIdentifier;

TEST(DeviceIdentifierTest, IsTheDigestOfTheComponentsAndHidesThem) {
  const DeviceIdentifier::Components device{"railbox", "Linux 6.1", "02:42:ac:11:00:02"};
  const std::string id = DeviceIdentifier::FromComponents(device);
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}"))) << id;
  // SHA-256 of "railbox\nLinux 6.1\n02:42:ac:11:00:02".
  EXPECT_EQ(id, "0dbf48a14ab499211da930eeeb9931056d552d56f4a6bca38c7526f7c67d101e");
  EXPECT_EQ(DeviceIdentifier::FromComponents(device), id);
  // Each component counts, and moving text between components changes the identifier.
  EXPECT_NE(DeviceIdentifier::FromComponents({"railbox", "Linux 6.1", "02:42:ac:11:00:03"}), id);
  EXPECT_NE(DeviceIdentifier::FromComponents({"railbo", "xLinux 6.1", "02:42:ac:11:00:02"}), id);

  const auto here = DeviceIdentifier::ReadComponents();
  EXPECT_FALSE(here.machineName.empty());
  EXPECT_FALSE(here.osVersion.empty());
  const std::string built = DeviceIdentifier::Build();
  EXPECT_EQ(built, DeviceIdentifier::FromComponents(here));
  EXPECT_EQ(built.find(here.machineName), std::string::npos);
}
