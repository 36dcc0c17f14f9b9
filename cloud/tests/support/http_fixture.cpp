#include "cloud/tests/support/http_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dagamora::cloud::testing {

// One request on a fresh connection (Connection: close), read to the end.
Reply Send(int port, const std::string& method, const std::string& target, const std::string& body,
           const std::string& token, const std::string& extra_headers) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  Reply reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return reply;
  }
  std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
  if (!body.empty() && extra_headers.find("Content-Type") == std::string::npos) {
    request += "Content-Type: application/json\r\n";
  }
  request +=
      "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" + body;
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse an oversize body part-way
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    raw.append(buffer, static_cast<size_t>(n));
  close(fd);
  size_t head_end = raw.find("\r\n\r\n");
  if (raw.size() < 12 || head_end == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  reply.head = raw.substr(0, head_end);
  reply.body = raw.substr(head_end + 4);
  return reply;
}

std::string Denoms(int64_t hundred_thousands) {
  Json denoms;
  for (const char* value :
       {"100000", "50000", "20000", "10000", "5000", "2000", "1000", "500", "200", "100"}) {
    denoms[value] = 0;
  }
  denoms["100000"] = hundred_thousands;
  return denoms.dump();
}

}  // namespace dagamora::cloud::testing
