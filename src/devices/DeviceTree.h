#pragma once
// CDeviceTree: the processor / maker / device tree of the secure device group.
// (Placeholder declaration; the device subsystem defines the class.)

class CDeviceTree {
 public:
  virtual ~CDeviceTree() = default;
};
