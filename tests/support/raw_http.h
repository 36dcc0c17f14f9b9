// HTTP over raw loopback sockets for tests and benchmarks: each call chooses
// its source address (127.0.0.2 stands for another machine) and every byte
// it sends.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace dagamora::testing {

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct HttpReply {
  int status = 0;  // 0: no answer (closed, reset or timed out)
  std::map<std::string, std::string, CaseInsensitiveLess> headers;
  std::string body;
  std::string Header(const std::string& name) const;  // "<absent>" when absent
};

// A TCP connection from `from` to `to`:`port` (numeric hosts), or -1. Reads
// time out after `timeout_ms`.
int ConnectFrom(const std::string& from, const std::string& to, int port, int timeout_ms = 10000);

// Sends all of `data`; false when the connection refused part of it.
bool SendAll(int fd, const std::string& data);

using Headers = std::map<std::string, std::string, CaseInsensitiveLess>;

// The "Name: value" lines of a message head after its first line (which
// ends at `first_line_end`) into `headers`.
void ReadHeaderLines(const std::string& head, size_t first_line_end, Headers* headers);

// A loopback TCP port that was free a moment ago.
int FreeLoopbackPort();

// Reads one answer: the head, then Content-Length bytes of body. `pending`
// keeps bytes read past it (the next pipelined answer).
HttpReply ReadReply(int fd, std::string* pending = nullptr);

// A GET of `target` from 127.0.0.1 on a fresh connection.
HttpReply Get(int port, const std::string& target, const std::string& from = "127.0.0.1");

// Resident memory of this process, in bytes (from /proc/self/statm).
size_t ResidentBytes();

}  // namespace dagamora::testing
