#include "sim/SimHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr const char* kPath = "/ProcessEMVTransaction";
constexpr const char* kRealm = "WWW-Authenticate: Basic realm=\"Ostravelpin simulated engine\"\r\n";
constexpr size_t kMaxHeadBytes = 64 * 1024;

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

std::string Base64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    default:
      return "Error";
  }
}

std::string Response(int status, const std::string& body, const std::string& contentType) {
  std::string response = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  response += "Content-Type: " + contentType + "\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += "Connection: close\r\n";
  if (status == 401) response += kRealm;
  return response + "\r\n" + body;
}

std::string Refusal(int status) {
  return Response(status, std::string(Reason(status)) + "\r\n", "text/plain");
}

}  // namespace

struct CSimHttpServer::Connection {
  std::atomic<bool> done{false};
  std::thread thread;
};

struct CSimHttpServer::TlsContext {
  std::unique_ptr<SSL_CTX, SslContextFree> context;
};

CSimHttpServer::CSimHttpServer(CSimEngine& engine, SimHttpOptions options)
    : m_engine(engine), m_options(std::move(options)) {}

CSimHttpServer::~CSimHttpServer() { Stop(); }

bool CSimHttpServer::Start(uint16_t port) {
  if (m_listenFd >= 0) {
    m_lastError = "already started";
    return false;
  }
  m_stopping = false;
  if (!m_options.certificateFile.empty() || !m_options.keyFile.empty()) {
    auto tls = std::make_unique<TlsContext>();
    tls->context.reset(SSL_CTX_new(TLS_server_method()));
    if (!tls->context) {
      m_lastError = "cannot create the TLS context: " + OpenSslError();
      return false;
    }
    SSL_CTX_set_min_proto_version(tls->context.get(), TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(tls->context.get(), m_options.certificateFile.c_str()) != 1) {
      m_lastError = "cannot load the certificate '" + m_options.certificateFile + "': " + OpenSslError();
      return false;
    }
    if (SSL_CTX_use_PrivateKey_file(tls->context.get(), m_options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls->context.get()) != 1) {
      m_lastError = "cannot load the key '" + m_options.keyFile + "': " + OpenSslError();
      return false;
    }
    m_tls = std::move(tls);
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, m_options.bindAddress.c_str(), &address.sin_addr) != 1) {
    m_lastError = "not an IPv4 address: " + m_options.bindAddress;
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    m_lastError = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    m_lastError = "cannot listen on " + m_options.bindAddress + ":" + std::to_string(port) + ": " +
                  std::strerror(errno);
    close(fd);
    return false;
  }
  if (pipe2(m_wakePipe, O_CLOEXEC) != 0) {
    m_lastError = std::string("pipe: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  m_listenFd = fd;
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void CSimHttpServer::Stop() {
  if (m_listenFd < 0) return;
  m_stopping = true;
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(m_wakePipe[1], &wake, 1);
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::list<Connection> connections;
  {
    std::lock_guard lock(m_mutex);
    for (int fd : m_openFds) shutdown(fd, SHUT_RDWR);
    connections.splice(connections.end(), m_connections);
  }
  for (Connection& connection : connections) connection.thread.join();
  close(m_listenFd);
  close(m_wakePipe[0]);
  close(m_wakePipe[1]);
  m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
  m_tls.reset();
}

void CSimHttpServer::AcceptLoop() {
  while (!m_stopping) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0 || m_stopping) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(m_mutex);
    m_connections.remove_if([](Connection& connection) {
      if (!connection.done) return false;
      connection.thread.join();
      return true;
    });
    m_openFds.insert(fd);
    Connection& connection = m_connections.emplace_back();
    connection.thread = std::thread([this, fd, &connection] {
      // TLS writes go through OpenSSL's socket BIO, which uses write(): a client that hangs up
      // first would raise SIGPIPE and end the whole host process. Blocked in this thread, the
      // write fails with EPIPE instead, and the pending signal goes with the thread.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      Serve(fd);
      {
        std::lock_guard fdLock(m_mutex);
        m_openFds.erase(fd);
        close(fd);
      }
      connection.done = true;
    });
  }
}

void CSimHttpServer::Serve(int fd) {
  timeval timeout{};
  timeout.tv_sec = m_options.readTimeoutMs / 1000;
  timeout.tv_usec = (m_options.readTimeoutMs % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  std::unique_ptr<SSL, SslFree> ssl;
  if (m_tls) {
    ssl.reset(SSL_new(m_tls->context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) {
      ERR_clear_error();
      return;
    }
  }
  auto receive = [&](char* buffer, size_t size) -> long {
    if (ssl) return SSL_read(ssl.get(), buffer, static_cast<int>(size));
    return recv(fd, buffer, size, 0);
  };
  auto sendAll = [&](const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const long n = ssl ? SSL_write(ssl.get(), data.data() + sent, static_cast<int>(data.size() - sent))
                         : send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  };
  auto finish = [&](const std::string& response) {
    sendAll(response);
    if (ssl) SSL_shutdown(ssl.get());
    ERR_clear_error();
  };

  std::string data;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHeadBytes) return finish(Refusal(400));
    const long n = receive(buffer, sizeof buffer);
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, headEnd);
  std::string body = data.substr(headEnd + 4);

  const std::string requestLine = head.substr(0, head.find("\r\n"));
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  if (firstBlank == std::string::npos || secondBlank == std::string::npos) return finish(Refusal(400));
  const std::string method = requestLine.substr(0, firstBlank);
  const std::string target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);

  std::string authorization, contentLength;
  bool cancelPending = false;
  for (size_t start = requestLine.size() + 2; start < head.size();) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    start = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "authorization") authorization = value;
    if (name == "content-length") contentLength = value;
    if (name == "cancel-any-pending-trans" && Lower(value) == "yes") cancelPending = true;
  }

  if (target != kPath) return finish(Refusal(404));
  if (method != "POST") return finish(Refusal(405));
  if (authorization != "Basic " + Base64(m_options.user + ":" + m_options.password))
    return finish(Refusal(401));
  if (contentLength.empty()) return finish(Refusal(411));
  if (contentLength.size() > 12 || !std::all_of(contentLength.begin(), contentLength.end(),
                                                [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return finish(Refusal(400));
  }
  const size_t length = std::stoull(contentLength);
  if (length > m_options.maxBodyBytes) return finish(Refusal(413));
  while (body.size() < length) {
    const long n = receive(buffer, sizeof buffer);
    if (n <= 0) return;
    body.append(buffer, static_cast<size_t>(n));
  }
  body.resize(length);

  if (cancelPending) m_engine.CancelPending();
  const std::string reply =
      m_engine.SendTransaction(body, [this] { return m_stopping.load(); }, m_tls ? SimFace::Https : SimFace::Http);
  finish(Response(200, reply, "application/xml"));
}
