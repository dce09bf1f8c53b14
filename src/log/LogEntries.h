#pragma once
// The words that open the daily log's entries of an exchange. The console and the transports
// write them; the history reader recognises them. One place, so writer and reader agree.

#include <string_view>

namespace logentry {

// The line that ends every daily entry on disk (before text-mode line ends): a line feed,
// ten hyphens and a line feed.
inline constexpr std::string_view kEntrySeparator = "\n----------\n";

// "TRACE DATA:" + eight-digit trace number + "\n" + the request, when a request is composed.
inline constexpr const char* kTraceData = "TRACE DATA:";
// "\n" + this + "\n" + the request, when the operator changed it in the review.
inline constexpr const char* kRequestModified = "REQUEST MODIFIED BY USER:";
// The HTTP request and the raw HTTP reply of each transport.
inline constexpr const char* kCloudRequest = "Cloud Listener: ";
inline constexpr const char* kCloudReply = "Response From Cloud: ";
inline constexpr const char* kLocalRequest = "Local Listener: ";
inline constexpr const char* kLocalReply = "Response From Local Listener: ";
// Hex dumps of HTTP replies that were not usable.
inline constexpr const char* kUnparsableReply = "Unable to Parse Response:";
inline constexpr const char* kNot200Reply = "Not 200 Response:";
inline constexpr const char* kNoPayloadReply = "200 Without Payload:";
// The AT interface's command line and the pad's answer.
inline constexpr const char* kAtQuestion = "ATquest->";
inline constexpr const char* kAtResponse = "ATresponse->";

}  // namespace logentry
