#include "tests/support/scripted_cloud.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace dagamora::testing {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 408:
      return "Request Timeout";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Reads one request (head, then Content-Length bytes); false when the
// connection ends first.
bool ReadRequest(int fd, CloudRequest& out) {
  std::string data;
  char buf[4096];
  size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  std::string head = data.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t first = request_line.find(' ');
  size_t second = request_line.find(' ', first + 1);
  out.method = request_line.substr(0, first);
  out.target = request_line.substr(first + 1, second - first - 1);
  ReadHeaderLines(head, line_end, &out.headers);
  size_t length =
      out.headers.count("Content-Length")
          ? std::strtoul(out.headers.find("Content-Length")->second.c_str(), nullptr, 10)
          : 0;
  out.body = data.substr(head_end + 4);
  while (out.body.size() < length) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.body.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string CloudRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "<absent>" : it->second;
}

ScriptedCloud::ScriptedCloud() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listen_fd_, 128);
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (pipe2(wake_pipe_, O_CLOEXEC) != 0) std::abort();
  script_ = [](const CloudRequest&) { return CloudReply::Answer(201); };
  acceptor_ = std::thread([this] { Accept(); });
}

ScriptedCloud::~ScriptedCloud() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    // Ends reads in progress; held connections wake on the condition.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  stopped_cv_.notify_all();
  (void)!write(wake_pipe_[1], "x", 1);
  acceptor_.join();
  for (std::thread& t : connections_) t.join();
  close(listen_fd_);
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
}

std::string ScriptedCloud::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/api";
}

void ScriptedCloud::SetScript(Script script) {
  std::lock_guard<std::mutex> lock(mu_);
  script_ = std::move(script);
}

std::vector<CloudRequest> ScriptedCloud::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t ScriptedCloud::RequestCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

void ScriptedCloud::Accept() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      close(fd);
      return;
    }
    open_fds_.insert(fd);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void ScriptedCloud::Serve(int fd) {
  CloudRequest request;
  if (ReadRequest(fd, request)) {
    Script script;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(request);
      script = script_;
    }
    CloudReply reply = script(request);
    if (reply.act == CloudReply::Act::kAnswer) {
      std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                           reply.body;
      SendAll(fd, answer);
    } else if (reply.act == CloudReply::Act::kHang) {
      std::unique_lock<std::mutex> lock(mu_);
      stopped_cv_.wait(lock, [this] { return stopping_; });
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  open_fds_.erase(fd);
  close(fd);
}

}  // namespace dagamora::testing
