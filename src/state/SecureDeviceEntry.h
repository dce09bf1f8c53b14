#pragma once
// The device record of a device-tree leaf: which processor and maker the secure device
// belongs to, and the identifier the request names.

#include <string>

struct SecureDeviceEntry {
  std::string processor;
  std::string maker;
  std::string secureDeviceId;
  bool operator==(const SecureDeviceEntry&) const = default;
};
