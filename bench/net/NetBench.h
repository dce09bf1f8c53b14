#pragma once
// What the loopback benchmarks of this program share: the simulated engine's plain HTTP
// listener, started once for the whole run, and the bare blocking-socket client that marks the
// loopback limit every other figure is set against.

#include <string>
#include <vector>

#include "bench/support/BareRoundTrip.h"

// The port of the engine's plain listener (started on first use).
int SharedPlainListenerPort();
double Median(std::vector<double> values);
