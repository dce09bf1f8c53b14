#pragma once
// How an operation at a seam (a transport, the payment control, the serial port, a file save)
// reports that it failed: a value, never an exception, a flag beside a "last error", or a text
// filled in through a parameter. The caller shows, logs or passes on failure().text as it is;
// the code is the failing layer's number for the failure.
//
//   Outcome sent = channel.Send(data, length);        // success or a Failure
//   if (!sent) return sent.failure();                  // handed up unchanged
//   Result<std::string> reply = control.QueryDevices();
//   if (reply) Show(*reply); else Log("%s", reply.failure().text.c_str());

#include <string>
#include <utility>
#include <variant>

struct Failure {
  int code = 0;         // the layer's named constant, an errno or an automation result code
  std::string text;     // the operator's text, byte for byte as shown, logged or put into a reply
  int systemError = 0;  // errno of the failed system call behind the failure; 0 when there is none
};

// A value of T, or the Failure that took its place.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only on success.
  T& operator*() { return std::get<0>(m_state); }
  const T& operator*() const { return std::get<0>(m_state); }
  T* operator->() { return &std::get<0>(m_state); }
  const T* operator->() const { return &std::get<0>(m_state); }
  // Why it failed; only on failure.
  const Failure& failure() const { return std::get<1>(m_state); }

 private:
  std::variant<T, Failure> m_state;
};

// Success with nothing to hand back, or a Failure. Default-constructed it is success.
class [[nodiscard]] Outcome {
 public:
  Outcome() = default;
  Outcome(Failure failure) : m_failure(std::move(failure)), m_failed(true) {}

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  // Why it failed; only meaningful on failure.
  const Failure& failure() const { return m_failure; }

 private:
  Failure m_failure;
  bool m_failed = false;
};
