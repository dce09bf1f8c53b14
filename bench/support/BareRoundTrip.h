#pragma once
// The bare round trip of the benchmarks: connect, send, receive until the reply is complete,
// close, with nothing but blocking socket calls. It is the loopback limit the console's own
// clients are measured against, and the lightest client a load can be made of. Header only:
// bench/ builds one program from each folder that has sources, and this folder has none.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "transport/HttpReply.h"

inline std::string BareRoundTrip(const std::string& request, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string raw;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    CReplyCompleteness completeness;
    char chunk[65536];
    ssize_t got = 0;
    while (!completeness.Update(raw) && (got = recv(fd, chunk, sizeof chunk, 0)) > 0) {
      raw.append(chunk, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return raw;
}
