#pragma once
// CSimHttpServer: the engine's listener face. Answers HTTP/1.0 POST "/ProcessEMVTransaction"
// with Basic authorisation, as the local listener, the phone/tablet listener and (with a
// certificate and key) the cloud service do: 200 with the RStream, 401 for missing or wrong
// credentials, 404 for other paths, 405 for other methods, 411/413/400 for bodies it cannot
// take. One connection carries one request; the connection is closed after the reply.
// Start runs the server on threads of its own; Stop (or the destructor) ends them, also while
// a slow transaction waits.
//
// A hostile or broken client cannot take the listener down: at most maxConnections are served
// at once (the next one gets 503 when no slot frees within 50 ms), the whole request must
// arrive within requestDeadlineMs, and accept errors (out of file descriptors) back off
// instead of spinning.
// With a fault in its options, the listener answers a well-formed request wrongly on purpose.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "sim/SimEngine.h"
#include "sim/SimFault.h"

struct SimHttpOptions {
  std::string user = "lanes";  // the local listener's fixed credentials
  std::string password = "terminal";
  std::string bindAddress = "127.0.0.1";
  std::string certificateFile;  // PEM certificate chain; with keyFile, the server speaks TLS
  std::string keyFile;          // PEM private key
  int readTimeoutMs = 10000;    // a client that stops sending is dropped after this
  int requestDeadlineMs = 30000;  // the whole request (and TLS handshake) within this
  size_t maxBodyBytes = 1 << 20;
  size_t maxConnections = 64;  // served at once; more are answered 503 and closed
  SimFaultPlan faults;         // what goes wrong with the answer to a well-formed request
  int dripIntervalMs = 1000;   // the pause between two bytes of the "drip" fault
};

class CSimHttpServer {
 public:
  CSimHttpServer(CSimEngine& engine, SimHttpOptions options = {});
  ~CSimHttpServer();
  CSimHttpServer(const CSimHttpServer&) = delete;
  CSimHttpServer& operator=(const CSimHttpServer&) = delete;

  // Listens on port (0: any free port). False with LastError() set when it cannot, also for a
  // fixed fault that needs TLS on a plain listener. A picked fault that does not fit the
  // listener is ignored (the true answer goes out).
  bool Start(uint16_t port = 0);
  uint16_t Port() const { return m_port; }
  void Stop();
  const std::string& LastError() const { return m_lastError; }

 private:
  struct Connection;
  struct TlsContext;
  void AcceptLoop();
  void Serve(int fd);
  void Launch(int fd);
  bool Pause(int ms) const;  // false when the server stops first

  CSimEngine& m_engine;
  SimHttpOptions m_options;
  std::unique_ptr<TlsContext> m_tls;
  int m_listenFd = -1;
  int m_wakePipe[2] = {-1, -1};
  uint16_t m_port = 0;
  std::string m_lastError;
  std::atomic<bool> m_stopping{false};
  std::atomic<size_t> m_active{0};
  std::thread m_acceptThread;
  std::mutex m_mutex;  // guards the two below
  std::list<Connection> m_connections;
  std::set<int> m_openFds;
};
