#pragma once
// A host name that the resolver refuses without asking any name server: its first label is
// longer than the 63 characters a DNS label may have, so the lookup fails on this machine
// before a query could leave it. Tests of DNS failures use it to stay on loopback.

#include <string>

inline const std::string kUnresolvableHost = std::string(70, 'u') + ".invalid";
