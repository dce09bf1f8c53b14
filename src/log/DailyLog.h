#pragma once
// The daily log: one file per local date in VORLAKE_LOGS, written by a thread of its own.
// Callers queue an entry and return at once. (Interface only; the writer comes with the
// log subsystem.)

#include <string>

// Queues one time-stamped entry (printf-style format). False once the writer has stopped.
bool Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Queues one receipt-file line unchanged (never used as a format).
bool LogReceipt(const std::string& line);
