#pragma once
// ConsoleAccess: what the request composers and the device steps may reach of a console: its
// state, the person answering and the installation's configuration. CConsole hands one out
// (CConsole::Access()); the subsystems take it instead of the console itself, so none of them
// depends on the console layer above.

#include "state/Config.h"
#include "state/ConsoleState.h"
#include "state/Operator.h"

struct ConsoleAccess {
  ConsoleState& state;
  COperator& op;
  const OstravelpinConfig& config;
};
