#pragma once
// Reading a TStream and writing an RStream for the simulated engine. Texts are Latin-1 on
// both sides; the request is parsed with libxml2 (no network, no entity expansion).

#include <string>

#include "sim/SimModel.h"

// Fills request with the TranCode and the first element of every name; false with a reason
// ("line N: what") when the text is not well-formed XML.
bool SimParseTStream(const std::string& text, CSimEngine::Request& request, std::string& error);

// The text of the first SequenceNo element found by plain search (for replies to requests that
// did not parse); empty when there is none.
std::string SimFindSequenceText(const std::string& text);

// The RStream for an outcome. An empty sequence writes no SequenceNo; an empty userTrace no
// UserTrace. Values are escaped, and bytes above 0x7F written as character references, so the
// reply is well-formed whatever the request held.
std::string SimWriteRStream(const CSimEngine::Outcome& outcome, const std::string& sequence,
                            const std::string& userTrace);

// Escapes a Latin-1 text for element content.
std::string SimEscape(const std::string& text);
