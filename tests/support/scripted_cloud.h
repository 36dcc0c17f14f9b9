// A stand-in for the cloud service on a loopback port, for tests and
// benchmarks of the host's calls to it. Raw sockets, so that each request
// can be told exactly how to end: an answer (any status and body), silence
// until the server stops (a request that outlives the client's deadline),
// or a connection closed without a word.
//
// Every request is recorded whole. Each connection is served on a thread of
// its own, one request per connection. The destructor stops accepting,
// ends every held connection and joins every thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_http.h"

namespace dagamora::testing {

struct CloudRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string, CaseInsensitiveLess> headers;
  std::string body;
  std::string Header(const std::string& name) const;  // "<absent>" when absent
};

struct CloudReply {
  enum class Act { kAnswer, kHang, kClose };
  int status = 201;
  std::string body = "{}";
  Act act = Act::kAnswer;

  static CloudReply Answer(int status, std::string body = "{}") {
    return {status, std::move(body), Act::kAnswer};
  }
  static CloudReply Hang() { return {0, "", Act::kHang}; }
  static CloudReply Close() { return {0, "", Act::kClose}; }
};

class ScriptedCloud {
 public:
  // Decides the reply to each request; runs on the connection's thread.
  using Script = std::function<CloudReply(const CloudRequest&)>;

  // Listens on 127.0.0.1 (a port the kernel picks); every request gets 201
  // until SetScript.
  ScriptedCloud();
  ~ScriptedCloud();
  ScriptedCloud(const ScriptedCloud&) = delete;
  ScriptedCloud& operator=(const ScriptedCloud&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/api", as the page hands it over.
  std::string BaseUrl() const;

  void SetScript(Script script);
  std::vector<CloudRequest> Requests() const;
  size_t RequestCount() const;

 private:
  void Accept();
  void Serve(int fd);

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mu_;
  std::condition_variable stopped_cv_;
  bool stopping_ = false;
  Script script_;
  std::vector<CloudRequest> requests_;
  std::set<int> open_fds_;
  std::vector<std::thread> connections_;
};

}  // namespace dagamora::testing
