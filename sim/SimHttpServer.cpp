/*
 * Serves a small HTTP/1.0 endpoint, plain or TLS, that accepts an authenticated POST of a
 * transaction body to one path and returns the engine's reply, or a reply mangled by the chosen
 * fault. Start binds the socket and starts an accept thread. Each accepted socket gets its own
 * thread running Serve, which reads the head and body through CStream's deadline-bounded waits,
 * checks them in a fixed order and then calls the engine. m_stopping, the wake pipe, m_active,
 * m_openFds and m_connections are shared between these threads, and the last two are guarded by
 * m_mutex. Stop, which the destructor also calls, ends the accept loop first, then shuts every
 * open socket and joins every connection thread.
 */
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
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The only target served; any other path gets 404 before the method is looked at.
constexpr const char* kPath = "/ProcessEMVTransaction";
constexpr const char* kRealm = "WWW-Authenticate: Basic realm=\"Ostravelpin simulated engine\"\r\n";
// Checked before each read, so a head can grow by up to one 16 KiB read past this before it is
// refused with 400.
constexpr size_t kMaxHeadBytes = 64 * 1024;

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// Reports the oldest queued error and then empties the queue, so a later failure is not described
// by an earlier, unrelated error.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// EVP_EncodeBlock writes four characters per three input bytes, padded, plus a NUL. Example: "u:p"
// needs a 5-byte buffer and returns 4 ("dTpw"); the NUL is not kept.
std::string Base64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

// The cast to unsigned char keeps tolower defined for bytes above 0x7F.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Only spaces and tabs are stripped: "  abc\t" gives "abc", and a value of blanks alone gives "".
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
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// Every reply is HTTP/1.0 with Connection: close, so a connection carries exactly one exchange;
// only 401 adds the Basic challenge header.
std::string Response(int status, const std::string& body, const std::string& contentType) {
  std::string response = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  response += "Content-Type: " + contentType + "\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += "Connection: close\r\n";
  if (status == 401) response += kRealm;
  return response + "\r\n" + body;
}

// The body is the reason phrase plus CR LF, e.g. 21 bytes for 503, which keeps refusals small
// enough to send without blocking.
std::string Refusal(int status) {
  return Response(status, std::string(Reason(status)) + "\r\n", "text/plain");
}

}  // namespace

// Set to done by its own thread as its last step, so Launch can join it quickly and drop it. List
// nodes keep their address, so the thread can hold a reference to its own entry.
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

// TLS is chosen when either file is set, and the fixed fault must fit the resulting face. A
// picker's choices are checked per request in Serve instead. Port 0 lets the kernel choose, and
// getsockname reads the chosen port back into m_port.
bool CSimHttpServer::Start(uint16_t port) {
  if (m_listenFd >= 0) {
    m_lastError = "already started";
    return false;
  }
  m_stopping = false;
  const bool useTls = !m_options.certificateFile.empty() || !m_options.keyFile.empty();
  if (!SimFaultFits(m_options.faults.fault, useTls ? SimFaultFace::Https : SimFaultFace::Http)) {
    m_lastError = "the fault " + std::string(SimFaultName(m_options.faults.fault)) + " does not fit " +
                  (useTls ? "an HTTPS listener" : "a plain HTTP listener");
    return false;
  }
  if (useTls) {
    auto tls = std::make_unique<TlsContext>();
    tls->context.reset(SSL_CTX_new(TLS_server_method()));
    if (!tls->context) {
      m_lastError = "cannot create the TLS context: " + OpenSslError();
      return false;
    }
    // Clients offering anything older than TLS 1.2 fail the handshake.
    SSL_CTX_set_min_proto_version(tls->context.get(), TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(tls->context.get(), m_options.certificateFile.c_str()) != 1) {
      m_lastError = "cannot load the certificate '" + m_options.certificateFile + "': " + OpenSslError();
      return false;
    }
    // SSL_CTX_check_private_key fails when the key does not belong to the loaded certificate, so a
    // mismatched pair is refused here rather than at the first handshake.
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
  // Lets a restarted server bind while sockets from an earlier run are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    m_lastError = "cannot listen on " + m_options.bindAddress + ":" + std::to_string(port) + ": " +
                  std::strerror(errno);
    close(fd);
    return false;
  }
  // Stop writes a byte to this pipe to wake the accept loop out of its blocking poll.
  if (pipe2(m_wakePipe, O_CLOEXEC) != 0) {
    m_lastError = std::string("pipe: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  m_listenFd = fd;
  m_port = ntohs(address.sin_port);
  // The thread starts last, once m_listenFd and the pipe are in place, because AcceptLoop polls
  // both.
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

// The order matters. The accept thread is joined first, so no Launch runs afterwards. Open sockets
// are then shut down, which ends every CStream wait. The threads are joined outside the lock,
// because each one takes m_mutex to remove its socket and would otherwise never finish.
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
  // Resetting to -1 makes a second Stop, such as the destructor's after an explicit call, return
  // at once, and lets Start run again.
  m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
  m_tls.reset();
}

// Sleeps in slices of at most 20 ms so a stop is noticed quickly. Example: 50 ms is slept as 20,
// 20 and 10. Returns false once stopping, and for ms <= 0 simply reports whether the server is
// still running.
bool CSimHttpServer::Pause(int ms) const {
  constexpr int kSliceMs = 20;
  for (int waited = 0; waited < ms; waited += kSliceMs) {
    if (m_stopping) return false;
    poll(nullptr, 0, std::min(kSliceMs, ms - waited));
  }
  return !m_stopping;
}

void CSimHttpServer::AcceptLoop() {
  // Out of file descriptors (or memory), accept fails while the connection stays queued;
  // retrying at once would spin at full CPU, so the loop waits a little first.
  constexpr int kAcceptBackOffMs = 100;
  while (!m_stopping) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    // A poll failure other than an interrupted call ends the loop for good.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Any event on the wake pipe, not only readable data, ends the loop.
    if (fds[1].revents != 0 || m_stopping) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // The back-off polls the wake pipe, so Stop still cuts the wait short.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) poll(fds + 1, 1, kAcceptBackOffMs);
      continue;
    }
    // A connection that was just answered may still count for a moment after its client has
    // the reply and connects again (its thread has not run on yet): a short grace for a slot
    // keeps such a busy but well-behaved crowd from being refused.
    constexpr int kBusyGraceMs = 50;
    // Up to 50 one-millisecond polls on the wake pipe, ending early once a slot frees up or the
    // server stops.
    for (int waited = 0; m_active >= m_options.maxConnections && waited < kBusyGraceMs && !m_stopping;
         ++waited) {
      poll(fds + 1, 1, 1);
    }
    if (m_active >= m_options.maxConnections) {
      // Busy: a short refusal that fits the socket buffer, so this loop never blocks.
      const std::string busy = Refusal(503);
      [[maybe_unused]] const ssize_t sent = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(fd);
      continue;
    }
    Launch(fd);
  }
}

// Finished connections are reaped under the lock first. The socket is registered in m_openFds
// before its thread exists, so a Stop racing with this launch still shuts it down.
void CSimHttpServer::Launch(int fd) {
  std::lock_guard lock(m_mutex);
  m_connections.remove_if([](Connection& connection) {
    if (!connection.done) return false;
    connection.thread.join();
    return true;
  });
  m_openFds.insert(fd);
  Connection& connection = m_connections.emplace_back();
  // Counted before the thread starts, so the accept loop's capacity check already includes this
  // connection.
  ++m_active;
  try {
    connection.thread = std::thread([this, fd, &connection] {
      // TLS writes go through OpenSSL's socket BIO, which uses write(): a client that hangs up
      // first would raise SIGPIPE and end the whole host process. Blocked in this thread, the
      // write fails with EPIPE instead, and the pending signal goes with the thread.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      Serve(fd);
      // Answered: the connection no longer counts against maxConnections, even while this
      // thread waits for the lock that the accept loop holds as it starts the next one.
      --m_active;
      {
        std::lock_guard fdLock(m_mutex);
        m_openFds.erase(fd);
        close(fd);
      }
      // Set only after the socket is closed and removed, so reaping never drops an entry whose
      // socket is still open.
      connection.done = true;
    });
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): this client is dropped, the listener goes on.
    m_connections.pop_back();
    // Undoes the registration in the reverse order of the steps above; the accept loop carries on
    // with the next client.
    m_openFds.erase(fd);
    close(fd);
    --m_active;
  }
}

namespace {

// One connection's byte stream, plain or TLS, on a non-blocking socket: every wait is a poll
// bounded by the caller's deadline, so a client that sends a byte now and then cannot hold a
// thread past it, and Stop (which shuts the socket down) ends every wait at once.
class CStream {
 public:
  using Clock = std::chrono::steady_clock;
  // Borrows the socket and the SSL object; Serve owns and frees both.
  CStream(int fd, SSL* ssl, const std::atomic<bool>& stopping) : m_fd(fd), m_ssl(ssl), m_stopping(stopping) {}

  // Deadlines use the steady clock, so changes to the wall clock do not stretch or cut them.
  static Clock::time_point Deadline(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

  // The TLS handshake; true at once on a plain stream.
  bool Accept(Clock::time_point deadline) {
    // SSL_accept returns 1 on a completed handshake, so anything not above zero, including a
    // timeout or a stop, counts as failure.
    return !m_ssl || Retry(deadline, POLLIN, [&] { return SSL_accept(m_ssl); }) > 0;
  }
  // Returns the byte count, 0 when the peer closed, or a negative value on error, timeout or stop.
  int Receive(char* buffer, size_t size, Clock::time_point deadline) {
    if (m_ssl) return Retry(deadline, POLLIN, [&] { return SSL_read(m_ssl, buffer, static_cast<int>(size)); });
    return Retry(deadline, POLLIN, [&] { return static_cast<int>(recv(m_fd, buffer, size, 0)); });
  }
  // Each piece of data must leave within waitMs (a client that stops reading is given up).
  bool SendAll(std::string_view data, int waitMs) {
    // Pieces of at most 64 KiB, each with a fresh deadline. Example: 100,000 bytes go as 65,536
    // and then 34,464, and a short write only advances sent.
    for (size_t sent = 0; sent < data.size();) {
      const size_t chunk = std::min<size_t>(data.size() - sent, 1 << 16);
      const char* from = data.data() + sent;
      const int n =
          m_ssl ? Retry(Deadline(waitMs), POLLOUT, [&] { return SSL_write(m_ssl, from, static_cast<int>(chunk)); })
                : Retry(Deadline(waitMs), POLLOUT,
                        [&] { return static_cast<int>(send(m_fd, from, chunk, MSG_NOSIGNAL)); });
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Waits until the client closes or sends more, or the server stops.
  void HoldUntilClosed() {
    char buffer[512];
    while (!m_stopping) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
  }

 private:
  // Runs the operation until it gives a result that is not a "try again". For TLS the wanted
  // direction comes from SSL_get_error, since a read may need to write; for plain sockets it is
  // plainWait. Each wait is capped at 50 ms so m_stopping is rechecked, and a passed deadline or a
  // stop yields -1.
  template <typename Operation>
  int Retry(Clock::time_point deadline, short plainWait, Operation operation) {
    for (;;) {
      if (m_stopping) return -1;
      const int n = operation();
      short events = 0;
      if (m_ssl && n <= 0) {
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_WANT_READ) events = POLLIN;
        if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
      } else if (!m_ssl && n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        events = plainWait;
      }
      if (events == 0) return n;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return -1;
      pollfd p{m_fd, events, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
  }

  int m_fd;
  SSL* m_ssl;
  const std::atomic<bool>& m_stopping;
};

// Deterministic noise for the "garbage" fault, so a failing run can be repeated.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace

void CSimHttpServer::Serve(int fd) {
  // Non-blocking, so every wait goes through CStream's polls and their deadlines instead of
  // blocking in recv or send.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto deadline = CStream::Deadline(m_options.requestDeadlineMs);
  // Each read may wait until the earlier of the whole-request deadline and readTimeoutMs from now,
  // so a slow trickle cannot outlast requestDeadlineMs.
  const auto readBy = [&] { return std::min(deadline, CStream::Deadline(m_options.readTimeoutMs)); };

  std::unique_ptr<SSL, SslFree> ssl;
  if (m_tls) {
    ssl.reset(SSL_new(m_tls->context.get()));
    // Returning without a reply is enough here: the thread in Launch closes the socket.
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
      ERR_clear_error();
      return;
    }
  }
  CStream stream(fd, ssl.get(), m_stopping);
  if (!stream.Accept(deadline)) {
    ERR_clear_error();
    return;
  }
  // The send result is ignored, because the connection ends either way. A TLS close_notify follows
  // the reply, and the error queue is emptied so this thread's failures leave nothing behind.
  auto finish = [&](const std::string& response) {
    stream.SendAll(response, m_options.readTimeoutMs);
    if (ssl) SSL_shutdown(ssl.get());
    ERR_clear_error();
  };

  std::string data;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHeadBytes) return finish(Refusal(400));
    const int n = stream.Receive(buffer, sizeof buffer, readBy());
    // A close, a timeout or a stop during the head drops the connection without any reply.
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, headEnd);
  // Bytes that arrived after the blank line are already the start of the body.
  std::string body = data.substr(headEnd + 4);

  const std::string requestLine = head.substr(0, head.find("\r\n"));
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  // The request line needs at least two blanks, as in "POST /ProcessEMVTransaction HTTP/1.0"; the
  // version after the second blank is never checked.
  if (firstBlank == std::string::npos || secondBlank == std::string::npos) return finish(Refusal(400));
  const std::string method = requestLine.substr(0, firstBlank);
  const std::string target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);

  std::string authorization, contentLength;
  bool cancelPending = false;
  // Lines without a colon are skipped, names are compared in lower case, and a repeated header
  // keeps its last value.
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

  // The checks run in a fixed order, so a GET to another path gets 404, not 405, and a wrong
  // password is reported before a missing length.
  if (target != kPath) return finish(Refusal(404));
  if (method != "POST") return finish(Refusal(405));
  // An exact string match, including the case of "Basic". Example: user "u" with password "p"
  // needs "Basic dTpw".
  if (authorization != "Basic " + Base64(m_options.user + ":" + m_options.password))
    return finish(Refusal(401));
  if (contentLength.empty()) return finish(Refusal(411));
  // Digits only, so a sign or a blank is refused; twelve digits at most keeps stoull far from
  // overflow.
  if (contentLength.size() > 12 || !std::all_of(contentLength.begin(), contentLength.end(),
                                                [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return finish(Refusal(400));
  }
  const size_t length = std::stoull(contentLength);
  // Refused before any body byte is read, so a large declared length costs no memory.
  if (length > m_options.maxBodyBytes) return finish(Refusal(413));
  while (body.size() < length) {
    const int n = stream.Receive(buffer, sizeof buffer, readBy());
    if (n <= 0) return;
    body.append(buffer, static_cast<size_t>(n));
  }
  // Cuts off any bytes the client sent past the declared length.
  body.resize(length);

  SimFault fault = m_options.faults.For(body);
  // A picker's choice that does not fit this listener is replaced by the true answer, not refused.
  if (!SimFaultFits(fault, m_tls ? SimFaultFace::Https : SimFaultFace::Http)) fault = SimFault::None;
  const SimFace face = m_tls ? SimFace::Https : SimFace::Http;
  // These two faults never reach the engine, so they are recorded here separately.
  if (fault == SimFault::NoAnswer || fault == SimFault::CloseBeforeReply)
    m_engine.RecordWithheld(body, face, fault);
  if (fault == SimFault::NoAnswer) return stream.HoldUntilClosed();
  if (fault == SimFault::CloseBeforeReply) return;

  // The header value is matched in any case; the cancel happens before the new transaction is
  // sent.
  if (cancelPending) m_engine.CancelPending();
  const std::string reply = m_engine.SendTransaction(
      body, [this] { return m_stopping.load(); }, face);
  const std::string whole = Response(200, reply, "application/xml");
  const size_t bodyStart = whole.find("\r\n\r\n") + 4;
  const std::string replyHead = whole.substr(0, bodyStart);
  // Example: a 301-byte reply gives the full head plus its first 150 body bytes.
  const std::string halfReply = whole.substr(0, bodyStart + reply.size() / 2);
  // Swaps only the Content-Length value and still sends the whole body. Example: for a 300-byte
  // reply, WrongLength announces 150 but sends all 300 bytes.
  auto withLength = [&](const std::string& value) {
    const std::string line = "Content-Length: " + std::to_string(reply.size()) + "\r\n";
    std::string changed = whole;
    changed.replace(changed.find(line), line.size(), "Content-Length: " + value + "\r\n");
    return changed;
  };
  switch (fault) {
    case SimFault::CloseMidBody:
      // No finish, so no TLS close_notify: the thread simply closes the socket after half the
      // reply.
      stream.SendAll(halfReply, m_options.readTimeoutMs);
      return;
    case SimFault::WrongLength:
      return finish(withLength(std::to_string(reply.size() / 2)));
    case SimFault::NegativeLength:
      return finish(withLength("-1"));
    case SimFault::OverflowLength:
      return finish(withLength("9999999999999999999999999"));
    case SimFault::ErrorStatus:
      return finish(Refusal(500));
    // No Content-Length, so the client can only find the end when the connection closes. The body
    // goes out as 1,525 blocks of 64 KiB and one last block of 57,600 bytes.
    case SimFault::HugeBody: {
      constexpr size_t kHugeBodyBytes = 100u * 1000 * 1000;
      if (!stream.SendAll("HTTP/1.0 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n",
                          m_options.readTimeoutMs))
        return;
      const std::string block(1 << 16, 'x');
      for (size_t sent = 0; sent < kHugeBodyBytes; sent += block.size())
        if (!stream.SendAll(std::string_view(block).substr(0, std::min(block.size(), kHugeBodyBytes - sent)),
                            m_options.readTimeoutMs))
          return;
      return finish({});
    }
    case SimFault::ManyHeaders: {
      std::string headers;
      for (int i = 0; i < 1000; ++i) headers += "X-Filler-" + std::to_string(i) + ": padding\r\n";
      std::string changed = whole;
      // Inserted right after the status line, so the filler comes before the true Content-Type and
      // Content-Length.
      changed.insert(changed.find("\r\n") + 2, headers);
      return finish(changed);
    }
    case SimFault::Garbage:
      // The noise is 4,096 bytes seeded by the body length, so requests of the same size get the
      // same bytes, and the Content-Length is correct.
      return finish(Response(200, Noise(4096, static_cast<uint32_t>(body.size())), "application/xml"));
    case SimFault::Drip:
      // Each byte is followed by a pause, so a stop or a failed send ends the drip early; finish
      // then sends nothing more, only the TLS close on an HTTPS listener.
      for (char c : whole)
        if (!stream.SendAll(std::string_view(&c, 1), m_options.readTimeoutMs) || !Pause(m_options.dripIntervalMs))
          return;
      return finish({});
    case SimFault::TlsAlert: {
      // A fatal internal_error alert written in the clear between the records, as a crashed
      // TLS stack or a meddling middlebox would: the client cannot take it for data.
      stream.SendAll(halfReply, m_options.readTimeoutMs);
      const char alert[] = {21, 3, 3, 0, 2, 2, 80};
      // Sent straight on the socket, bypassing the SSL object, and no shutdown follows.
      [[maybe_unused]] const ssize_t sent = send(fd, alert, sizeof alert, MSG_NOSIGNAL);
      return;
    }
    case SimFault::TlsCloseNotify:
      // finish sends half the reply and then close_notify, so the TLS stream ends cleanly with the
      // body incomplete.
      return finish(halfReply);
    default:
      // Reached by None and by any fault this switch does not list; pad-only faults were already
      // turned into None above.
      return finish(whole);
  }
}
