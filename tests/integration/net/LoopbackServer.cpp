#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "transport/HttpReply.h"

namespace {

bool RequestComplete(const std::string& data) {
  const std::size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) {
    return false;
  }
  std::size_t length = 0;
  const std::size_t header = data.find("Content-Length: ");
  if (header != std::string::npos && header < end) {
    length = std::stoul(data.substr(header + 16));
  }
  return data.size() >= end + 4 + length;
}

}  // namespace

std::string HttpReplyText(const std::string& statusLine, const std::string& body) {
  return statusLine + "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

LoopbackServer::LoopbackServer(Handler handler, SSL_CTX* tls, bool holdFinalFlight)
    : m_handler(std::move(handler)), m_tls(tls), m_holdFinalFlight(holdFinalFlight) {
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listenFd, 16) != 0 || pipe(m_stopPipe) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
  const char stop = 'x';
  [[maybe_unused]] const ssize_t ignored = write(m_stopPipe[1], &stop, 1);
  m_thread.join();
  close(m_listenFd);
  close(m_stopPipe[0]);
  close(m_stopPipe[1]);
}

std::string LoopbackServer::Received() const {
  const std::lock_guard lock(m_mutex);
  return m_received;
}

void LoopbackServer::Record(const char* data, std::size_t length) {
  if (!m_recording.load()) {
    return;
  }
  const std::lock_guard lock(m_mutex);
  m_received.append(data, length);
}

void LoopbackServer::Run() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      continue;
    }
    if (fds[1].revents != 0) {
      return;
    }
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    ++m_accepted;
    SSL* ssl = nullptr;
    if (m_tls != nullptr) {
      ssl = SSL_new(m_tls);
      BIO* in = BIO_new(BIO_s_mem());
      BIO* out = BIO_new(BIO_s_mem());
      BIO_ctrl(in, BIO_C_SET_BUF_MEM_EOF_RETURN, -1, nullptr);
      SSL_set_bio(ssl, in, out);
      SSL_set_accept_state(ssl);
    }
    {
      ServerConnection connection(*this, fd, ssl);
      if (ssl == nullptr || connection.Handshake(m_holdFinalFlight)) {
        m_handler(connection);
      } else {
        ++m_handshakesFailed;
      }
    }
    SSL_free(ssl);
    close(fd);
  }
}

std::string ServerConnection::TakeOutgoing() {
  std::string bytes;
  BIO* out = SSL_get_wbio(m_ssl);
  char chunk[16384];
  int got = 0;
  while ((got = BIO_read(out, chunk, sizeof chunk)) > 0) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool ServerConnection::ReceiveMore(int timeoutMs, std::string& plain) {
  pollfd pfd{m_fd, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) {
    return false;
  }
  char chunk[65536];
  const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
  if (got <= 0) {
    return false;
  }
  if (m_ssl != nullptr) {
    BIO_write(SSL_get_rbio(m_ssl), chunk, static_cast<int>(got));
  } else {
    plain.append(chunk, static_cast<std::size_t>(got));
    m_server.Record(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

bool ServerConnection::Handshake(bool holdFinalFlight) {
  for (;;) {
    const int rc = SSL_do_handshake(m_ssl);
    const std::string outgoing = TakeOutgoing();
    if (rc == 1 && holdFinalFlight) {
      m_held = outgoing;
      return true;
    }
    if (!outgoing.empty()) {
      send(m_fd, outgoing.data(), outgoing.size(), MSG_NOSIGNAL);
    }
    if (rc == 1) {
      return true;
    }
    std::string unused;
    if (SSL_get_error(m_ssl, rc) != SSL_ERROR_WANT_READ || !ReceiveMore(5000, unused)) {
      return false;
    }
  }
}

std::string ServerConnection::ReadRequest(int timeoutMs) {
  std::string request;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (m_ssl != nullptr) {
      char chunk[16384];
      std::size_t got = 0;
      while (SSL_read_ex(m_ssl, chunk, sizeof chunk, &got) == 1) {
        request.append(chunk, got);
        m_server.Record(chunk, got);
      }
      const std::string answer = TakeOutgoing();
      if (!answer.empty()) {
        send(m_fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
    }
    if (RequestComplete(request)) {
      return request;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return request;
    }
    if (!ReceiveMore(static_cast<int>(left.count()), request)) {
      return request;
    }
  }
}

std::string ServerConnection::Seal(const std::string& data) {
  std::size_t written = 0;
  SSL_write_ex(m_ssl, data.data(), data.size(), &written);
  return TakeOutgoing();
}

void ServerConnection::SendRaw(const std::string& bytes) {
  const std::string all = m_held + bytes;
  m_held.clear();
  std::size_t sent = 0;
  while (sent < all.size()) {
    const ssize_t n = send(m_fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

void ServerConnection::Send(const std::string& data) { SendRaw(m_ssl != nullptr ? Seal(data) : data); }

std::string ServerConnection::CloseNotifyBytes() {
  SSL_shutdown(m_ssl);
  return TakeOutgoing();
}

void ServerConnection::SendCloseNotify() { SendRaw(CloseNotifyBytes()); }
