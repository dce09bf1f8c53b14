#pragma once
// CSspiLibrary: the TLS provider and the client credentials, which outlive single requests.
// (Placeholder declaration; the network subsystem defines the class.)

class CSspiLibrary {
 public:
  virtual ~CSspiLibrary() = default;
};
