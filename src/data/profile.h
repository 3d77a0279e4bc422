// Device profile and account. For now Load does nothing.
#pragma once

class ztProfile {
 public:
  // Reads the stored account; registers the device on its first start.
  void Load() {}
};
