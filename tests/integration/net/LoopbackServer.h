#pragma once
// A test server on 127.0.0.1 (a free port): accepts connections one after another on a thread
// of its own and hands each to the test's handler, over plain TCP or over TLS with memory BIOs
// so a handler can place records on the wire exactly as it likes. Everything a client sent
// (decrypted for TLS) is recorded.

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LoopbackServer;

class ServerConnection {
 public:
  // Reads one HTTP request (headers, then Content-Length bytes); what came before the peer
  // closed or the wait ran out otherwise.
  std::string ReadRequest(int timeoutMs = 5000);
  // Plain: sends the bytes. TLS: seals them into records and sends them in one segment.
  void Send(const std::string& data);
  // TLS: the records for data, not sent (to send several in one segment, or half of one).
  std::string Seal(const std::string& data);
  // Raw bytes on the socket, after anything still held from the handshake.
  void SendRaw(const std::string& bytes);
  // TLS: the close_notify alert, sent, or only its bytes.
  void SendCloseNotify();
  std::string CloseNotifyBytes();
  bool IsTls() const { return m_ssl != nullptr; }
  // TLS: the client resumed an earlier session instead of a full handshake.
  bool Resumed() const { return m_ssl != nullptr && SSL_session_reused(m_ssl) == 1; }

 private:
  friend class LoopbackServer;
  ServerConnection(LoopbackServer& server, int fd, SSL* ssl) : m_server(server), m_fd(fd), m_ssl(ssl) {}
  bool Handshake(bool holdFinalFlight);
  std::string TakeOutgoing();
  bool ReceiveMore(int timeoutMs, std::string& plain);

  LoopbackServer& m_server;
  int m_fd;
  SSL* m_ssl;
  std::string m_held;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(ServerConnection&)>;

  // tls: null for plain TCP. holdFinalFlight: the handshake's last server message goes out
  // together with the handler's first Send.
  explicit LoopbackServer(Handler handler, SSL_CTX* tls = nullptr, bool holdFinalFlight = false);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return m_port; }
  std::string Received() const;
  int Accepted() const { return m_accepted.load(); }
  int HandshakesFailed() const { return m_handshakesFailed.load(); }
  // Long runs (benchmarks) need not keep every byte.
  void StopRecording() { m_recording = false; }

 private:
  friend class ServerConnection;
  void Run();
  void Record(const char* data, std::size_t length);

  Handler m_handler;
  SSL_CTX* m_tls;
  bool m_holdFinalFlight;
  int m_listenFd = -1;
  int m_stopPipe[2] = {-1, -1};
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::string m_received;
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_handshakesFailed{0};
  std::atomic<bool> m_recording{true};
  std::thread m_thread;
};

// An HTTP reply with the given status line and body, and a correct Content-Length.
std::string HttpReplyText(const std::string& statusLine, const std::string& body);
