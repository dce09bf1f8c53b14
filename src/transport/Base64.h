#pragma once
// The protocol's base64 (standard alphabet, "=" padding, no line breaks) for Basic
// authorisation values. The empty input gives the empty text.

#include <string>

std::string EncodeBase64(const std::string& bytes);
