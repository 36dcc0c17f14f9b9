// The HTTP layer over real loopback sockets: a table of attacks, each with
// what the attacking client gets, the process's memory before and after, and
// a fresh client from this PC answered while the attack runs; then the
// router as a table.
//
// 127.0.0.2 stands for another machine on the network: the server under test
// counts only 127.0.0.1 as this PC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "backend/platform/http/router.h"
#include "backend/platform/http/server.h"
#include "tests/support/raw_http.h"

namespace dagamora::http {
namespace {

using namespace std::chrono_literals;
using testing::ConnectFrom;
using testing::ReadReply;
using testing::SendAll;

constexpr const char* kAway = "127.0.0.2";
// 64 KiB is the in-memory body limit; the /echo over-limit case exceeds it by one byte.
constexpr size_t kMaxBody = 64 * 1024;
// The attack on connections per machine opens this many from kAway and then one more.
constexpr size_t kPerRemote = 8;

Options TestOptions() {
  Options options;
  // With 1 s head and body timeouts, a sender of one byte per 200 ms should be closed long before
  // Trickle's 6 s run ends.
  options.head_timeout = 1s;
  options.body_timeout = 1s;
  options.keep_alive_timeout = 1s;
  options.write_timeout = 2s;
  options.max_head_bytes = 8 * 1024;
  options.max_header_count = 32;
  options.max_body_bytes = kMaxBody;
  options.max_connections_per_remote = kPerRemote;
  // The total cap of 2000 sits well above the 400 connections of the idle crowd.
  options.max_connections = 2000;
  options.is_local = [](const std::string& host) {
    return host == "::ffff:127.0.0.1" || host == "127.0.0.1" || host == "::1";
  };
  options.worker_threads = 2;
  return options;
}

std::shared_ptr<Router> TestRoutes() {
  // For example, POST /echo with body abc answers "[abc]", and GET /products/7 answers "7".
  auto router = std::make_shared<Router>();
  router->Add("GET", "/status", [](const Request&) {
    Response response;
    response.SetContent("ok", "text/plain");
    return response;
  });
  router->Add("POST", "/echo", [](const Request& request) {
    Response response;
    response.SetContent("[" + request.body + "]", "text/plain");
    return response;
  });
  router->Add("GET", "/products/{id}", [](const Request& request) {
    Response response;
    response.SetContent(request.PathParam("id"), "text/plain");
    return response;
  });
  return router;
}

// Whether the server closed `fd` (end of stream or reset) within `wait`.
bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
  // Readable within the wait, followed by recv returning 0 (end of stream) or -1 (reset), counts
  // as closed. If data arrives instead, one byte is consumed and the result is false.
  pollfd p{fd, POLLIN, 0};
  // A timeout or poll error counts as not closed.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// Sends `head`, then `filler` over and over (up to `limit` bytes) until the
// server answers or closes; the answer's status, or 0.
int FloodUntilAnswered(int fd, const std::string& head, const std::string& filler, size_t limit) {
  // Sending stops when the server has something to read (an answer or a close), after 3 s with
  // neither, at the limit, or on a send error other than EAGAIN, which only means the buffer is
  // full.
  SendAll(fd, head);
  size_t sent = 0;
  while (sent < limit) {
    pollfd p{fd, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    if (p.revents & POLLIN) break;
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps the
    // loop polling instead of blocking.
    ssize_t n = send(fd, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN) break;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return ReadReply(fd).status;
}

// Sends `head`, then `trickle` one byte every 200 ms; "closed" once the
// server closes, "open" when it lets the trickle run for 6 s.
std::string Trickle(int fd, const std::string& head, const std::string& trickle) {
  SendAll(fd, head);
  // 30 bytes at 200 ms each give the 6 s window; i % size repeats the trickle text.
  for (int i = 0; i < 30; ++i) {
    send(fd, &trickle[i % trickle.size()], 1, MSG_NOSIGNAL);
    if (ClosedWithin(fd, 200ms)) return "closed";
  }
  return "open";
}

struct Attack {
  const char* name;
  std::function<std::string(int port)> run;
  std::string expected;
};

std::string Code(int status) { return std::to_string(status); }

const std::vector<Attack>& Attacks() {
  // A function-local static, built once on first use and shared by the whole table.
  static const std::vector<Attack> attacks = {
      {"header flood: 32 MB of small header lines",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         std::string lines;
         // 1024 lines of 8 bytes make an 8 KiB filler, resent up to 32 MiB; the head limit is 8
         // KiB, so 431 is expected.
         for (int i = 0; i < 1024; ++i) lines += "X-a: b\r\n";
         int status =
             FloodUntilAnswered(fd, "GET /status HTTP/1.1\r\nHost: x\r\n", lines, 32 << 20);
         close(fd);
         return Code(status);
       },
       "431"},
      {"too many headers, each small, head under the size limit",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         std::string request = "GET /status HTTP/1.1\r\nHost: x\r\n";
         // 40 headers exceed max_header_count of 32 while the head stays far under 8 KiB, so the
         // count alone must give 431 and a close.
         for (int i = 0; i < 40; ++i) request += "X-" + std::to_string(i) + ": b\r\n";
         SendAll(fd, request + "\r\n");
         testing::HttpReply reply = ReadReply(fd);
         bool closed = ClosedWithin(fd, 3000ms);
         close(fd);
         return Code(reply.status) + (closed ? " closed" : " open");
       },
       "431 closed"},
      {"slow head: one byte every 200 ms",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         // No blank line ever follows, so the head never completes and only its timeout can end
         // the connection.
         std::string outcome = Trickle(fd, "GET /status HTTP/1.1\r\n", "X-Slow: abcdefgh\r\n");
         close(fd);
         return outcome;
       },
       "closed"},
      {"slow body: one byte every 200 ms",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         std::string outcome = Trickle(
             fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n", "abcdef");
         close(fd);
         return outcome;
       },
       "closed"},
      {"Content-Length over the body limit",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         // The declared length alone exceeds 64 KiB, so 413 is expected however much filler the
         // server reads.
         int status = FloodUntilAnswered(
             fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n",
             std::string(64 * 1024, 'a'), 100'000'000);
         close(fd);
         return Code(status);
       },
       "413"},
      {"chunked body past the body limit",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         // Each chunk declares hex 1000, that is 4096 bytes, and 16 of them make a 64 KiB filler;
         // the body limit must stop it long before 256 MiB.
         std::string chunk = "1000\r\n" + std::string(0x1000, 'a') + "\r\n";
         std::string chunks;
         for (int i = 0; i < 16; ++i) chunks += chunk;
         int status = FloodUntilAnswered(
             fd, "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunks,
             256 << 20);
         close(fd);
         return Code(status);
       },
       "413"},
      {"idle crowd: 300 silent and 100 kept-alive connections from this PC",
       [](int port) {
         std::vector<int> fds;
         for (int i = 0; i < 400; ++i) {
           int fd = ConnectFrom("127.0.0.1", "127.0.0.1", port);
           if (fd < 0) return std::string("connect failed");
           // Indexes 300 to 399 send one request and stay kept alive; the first 300 send nothing.
           if (i >= 300) {
             SendAll(fd, "GET /status HTTP/1.1\r\nHost: x\r\n\r\n");
             if (ReadReply(fd).status != 200) return std::string("not answered");
           }
           fds.push_back(fd);
         }
         size_t closed = 0;
         // Each must close within 3 s, through the head timeout for silent ones and the keep-alive
         // timeout for the rest; 400 means none stayed open.
         for (int fd : fds) closed += ClosedWithin(fd, 3000ms) ? 1 : 0;
         for (int fd : fds) close(fd);
         return std::to_string(closed) + " closed by the server";
       },
       "400 closed by the server"},
      {"three requests pipelined in one write",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         SendAll(fd,
                 "GET /products/1 HTTP/1.1\r\nHost: x\r\n\r\n"
                 "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
                 "GET /products/3 HTTP/1.1\r\nHost: x\r\n\r\n");
         // pending carries bytes read past one reply into the next ReadReply, since several
         // answers can arrive in one read.
         std::string pending, outcome;
         for (int i = 0; i < 3; ++i) {
           testing::HttpReply reply = ReadReply(fd, &pending);
           // Joined as "status body" with " | " between, giving "200 1 | 200 [abc] | 200 3" when
           // order and bodies are kept.
           outcome += (i ? " | " : "") + Code(reply.status) + " " + reply.body;
         }
         close(fd);
         return outcome;
       },
       "200 1 | 200 [abc] | 200 3"},
      {"POST without Content-Length or Transfer-Encoding",
       [](int port) {
         int fd = ConnectFrom(kAway, "127.0.0.1", port);
         // A POST with neither length header is taken as an empty body, answered "200 []".
         SendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\n\r\n");
         testing::HttpReply reply = ReadReply(fd);
         close(fd);
         return Code(reply.status) + " " + reply.body;
       },
       "200 []"},
      {"connections per machine over the limit",
       [](int port) {
         std::vector<int> held;
         for (size_t i = 0; i < kPerRemote; ++i) {
           held.push_back(ConnectFrom(kAway, "127.0.0.1", port));
         }
         int extra = ConnectFrom(kAway, "127.0.0.1", port);
         SendAll(extra, "GET /status HTTP/1.1\r\nHost: x\r\n\r\n");
         // Status 0 means the extra connection got no HTTP answer at all.
         int refused = ReadReply(extra).status;
         // The held ones still work.
         SendAll(held[0], "GET /status HTTP/1.1\r\nHost: x\r\n\r\n");
         int kept = ReadReply(held[0]).status;
         for (int fd : held) close(fd);
         close(extra);
         return "extra " + Code(refused) + ", held " + Code(kept);
       },
       "extra 0, held 200"},
  };
  return attacks;
}

TEST(HttpServerTest, SurvivesEachAttackAndKeepsAnsweringThisPc) {
  std::shared_ptr<Router> router = TestRoutes();
  Server server(TestOptions(), [router](const Request& r) { return router->Route(r); });
  // Listening on :: also takes IPv4 clients as IPv4-mapped addresses, which is why is_local lists
  // ::ffff:127.0.0.1.
  ASSERT_TRUE(server.Listen("::", 0).ok());
  server.Start();
  const int port = server.port();

  for (const Attack& attack : Attacks()) {
    size_t before = testing::ResidentBytes();
    // The attack runs on its own thread while this thread probes.
    auto outcome = std::async(std::launch::async, attack.run, port);
    int probes = 0;
    // The do-while sends at least one probe, then one more per 100 ms until the attack ends; each
    // must get 200 ok.
    do {
      testing::HttpReply probe = testing::Get(port, "/status");
      EXPECT_EQ(probe.status, 200) << attack.name;
      EXPECT_EQ(probe.body, "ok") << attack.name;
      ++probes;
    } while (outcome.wait_for(100ms) != std::future_status::ready);
    EXPECT_EQ(outcome.get(), attack.expected) << attack.name;
    size_t after = testing::ResidentBytes();
    // Memory may grow by less than 32 MiB per attack, well under the 32 MiB flood or the 100 MB
    // declared body.
    EXPECT_LT(after, before + (32u << 20))
        << attack.name << ": memory grew from " << before << " to " << after << " bytes";
  }
}

TEST(HttpServerTest, ListenReportsTheSystemsReasonAndHeadAnswersWithoutBody) {
  std::shared_ptr<Router> router = TestRoutes();
  Server first(TestOptions(), [router](const Request& r) { return router->Route(r); });
  ASSERT_TRUE(first.Listen("::", 0).ok());
  first.Start();
  Server second(TestOptions(), [router](const Request& r) { return router->Route(r); });
  Status taken = second.Listen("::", first.port());
  // The text is the system's own description of the bind failure.
  EXPECT_EQ(taken.message(), "Address already in use");

  int fd = ConnectFrom("127.0.0.1", "127.0.0.1", first.port());
  SendAll(fd,
          "HEAD /products/42 HTTP/1.1\r\nHost: x\r\n\r\nGET /status HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string pending;
  testing::HttpReply head = ReadReply(fd, &pending);
  testing::HttpReply next = ReadReply(fd, &pending);
  close(fd);
  EXPECT_EQ(head.status, 200);
  // "2" is the length that GET /products/42 would send for its body "42".
  EXPECT_EQ(head.Header("Content-Length"), "2");
  // The HEAD answer carried no body: the next answer starts right after it.
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "ok");
}

// A file body is sent from the file: the same bytes, its length on HEAD,
// the connection kept for the next request; a file gone answers 500.
TEST(HttpServerTest, FileBodiesAreSentFromTheFile) {
  std::string path = ::testing::TempDir() + "file_body_" + std::to_string(::getpid());
  std::string content;
  // Appends 0, 1, 2, ... until at least 3 MiB, so offsets do not repeat a short pattern.
  for (int i = 0; content.size() < 3 * 1024 * 1024; ++i) content += std::to_string(i) + ",";
  std::ofstream(path, std::ios::binary) << content;
  Server server(TestOptions(), [&path](const Request& request) {
    Response response;
    // /file gets the real path; any other path names a file that does not exist, which must answer
    // 500.
    response.body_file = request.path == "/file" ? path : path + ".gone";
    response.SetHeader("Content-Type", "application/octet-stream");
    return response;
  });
  ASSERT_TRUE(server.Listen("127.0.0.1", 0).ok());
  server.Start();
  // HEAD on a connection of its own, closed after it: a reader cannot tell
  // a HEAD answer's end from its Content-Length.
  int head_fd = ConnectFrom("127.0.0.1", "127.0.0.1", server.port());
  SendAll(head_fd, "HEAD /file HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // nullptr means no carry-over buffer; this connection carries only the HEAD.
  testing::HttpReply head = ReadReply(head_fd, nullptr);
  close(head_fd);
  int fd = ConnectFrom("127.0.0.1", "127.0.0.1", server.port());
  // /gone is pipelined after /file, so its answer can only be read after the full 3 MiB body.
  SendAll(fd, "GET /file HTTP/1.1\r\nHost: x\r\n\r\nGET /gone HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string pending;
  testing::HttpReply get = ReadReply(fd, &pending);
  testing::HttpReply gone = ReadReply(fd, &pending);
  close(fd);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(get.status, 200);
  // Compared with == so a mismatch prints only the size, not 3 MiB of text.
  EXPECT_TRUE(get.body == content) << get.body.size() << " bytes";
  EXPECT_EQ(gone.status, 500);
  std::filesystem::remove(path);
}

// Requests marked for the I/O thread are answered even while every worker is
// busy; the rest wait for a worker.
TEST(HttpServerTest, RequestsForTheIoThreadPassBusyWorkers) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::shared_ptr<Router> router = TestRoutes();
  // The handler waits on released, holding the single worker until set_value.
  router->Add("GET", "/block", [released](const Request&) {
    released.wait();
    Response response;
    response.SetContent("done", "text/plain");
    return response;
  });
  Options options = TestOptions();
  options.worker_threads = 1;
  // Only /status is answered on the I/O thread; /block must wait for the worker.
  options.answer_on_io_thread = [](const Request& r) { return r.path == "/status"; };
  Server server(options, [router](const Request& r) { return router->Route(r); });
  ASSERT_TRUE(server.Listen("::", 0).ok());
  server.Start();

  int blocked = ConnectFrom("127.0.0.1", "127.0.0.1", server.port());
  SendAll(blocked, "GET /block HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(100ms);  // the one worker now waits in /block
  testing::HttpReply status = testing::Get(server.port(), "/status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, "ok");
  // The release comes only after the /status check, proving that answer needed no worker.
  release.set_value();
  testing::HttpReply done = ReadReply(blocked);
  close(blocked);
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.body, "done");
}

TEST(HttpServerTest, PreRoutingHeadersJoinTheAnswerAndAnEarlyAnswerEndsTheRequest) {
  std::shared_ptr<Router> router = TestRoutes();
  Server server(
      TestOptions(), [router](const Request& r) { return router->Route(r); },
      [](const Request& request, Response& response) {
        response.SetHeader("X-Seen-From", request.remote_host);
        if (request.Header("X-Key") == "right") return false;
        response.status = 401;
        return true;
      });
  ASSERT_TRUE(server.Listen("::", 0).ok());
  server.Start();
  struct Case {
    const char* name;
    std::string key;
    int status;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{{"refused early", "wrong", 401, ""},
                                         {"passed on to the route", "right", 200, "ok"}}) {
    int fd = ConnectFrom("127.0.0.1", "127.0.0.1", server.port());
    SendAll(fd, "GET /status HTTP/1.1\r\nHost: x\r\nX-Key: " + c.key + "\r\n\r\n");
    testing::HttpReply reply = ReadReply(fd);
    close(fd);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
    // Both cases carry the header, so headers set before routing join the routed answer as well.
    EXPECT_EQ(reply.Header("X-Seen-From"), "::ffff:127.0.0.1") << c.name;
  }
}

// Bodies the hook picks go to a file under their own limit, chunked or not;
// the file is gone once answered unless the handler moved it; every other
// body stays in memory under max_body_bytes.
TEST(HttpServerTest, ChosenBodiesStreamToAFileUnderTheirOwnLimit) {
  const std::string folder =
      ::testing::TempDir() + "http_server_bodies_" + std::to_string(::getpid());
  const std::string kept = folder + "-kept";
  // Starts from an empty folder and no kept file, so leftovers cannot satisfy the checks.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::remove(kept);
  // 1 MiB, far above kMaxBody, so chosen bodies may exceed the in-memory limit.
  constexpr size_t kFileLimit = 1024 * 1024;
  std::shared_ptr<Router> router = TestRoutes();
  // Answers what the handler saw: "file <bytes> <matches>" or "memory <bytes>".
  router->Add("POST", "/upload/{how}", [kept](const Request& request) {
    Response response;
    // An empty body_file means the body stayed in memory; otherwise the file is read and checked
    // against the pattern byte by byte.
    if (request.body_file.empty()) {
      response.SetContent("memory " + std::to_string(request.body.size()), "text/plain");
      return response;
    }
    std::ifstream in(request.body_file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool pattern = true;
    for (size_t i = 0; i < content.size(); ++i)
      pattern = pattern && content[i] == char('a' + i % 26);
    // rename moves the file out of the folder, so the server finds nothing there to remove.
    if (request.PathParam("how") == "keep") std::filesystem::rename(request.body_file, kept);
    response.SetContent("file " + std::to_string(content.size()) + (pattern ? " same" : " differs"),
                        "text/plain");
    return response;
  });
  Options options = TestOptions();
  // Called with only the head, so the body is still empty. POSTs under /upload/ stream into folder
  // under kFileLimit, and all others stay in memory.
  options.body_to_file = [folder](const Request& head) -> std::optional<BodyFile> {
    if (head.method != "POST" || !head.path.starts_with("/upload/")) return std::nullopt;
    EXPECT_TRUE(head.body.empty());
    return BodyFile{folder, kFileLimit};
  };
  Server server(options, [router](const Request& r) { return router->Route(r); });
  ASSERT_TRUE(server.Listen("::", 0).ok());
  server.Start();

  // Byte i holds 'a' + i % 26, so 28 bytes end in "ab".
  auto pattern = [](size_t size) {
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i) text[i] = char('a' + i % 26);
    return text;
  };
  // 10000-byte pieces with hex sizes, so 10000 is written as 2710, closed by the zero-size chunk;
  // 300000 bytes give 30 pieces.
  auto chunked = [](const std::string& body) {
    std::string out;
    for (size_t at = 0; at < body.size(); at += 10000) {
      std::string piece = body.substr(at, 10000);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  struct Case {
    const char* name;
    std::string target;
    size_t bytes;
    bool chunk;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"over the memory limit, to a file", "/upload/read", 300'000, false, 200, "file 300000 same"},
      {"chunked, to a file", "/upload/read", 300'000, true, 200, "file 300000 same"},
      {"at its own limit", "/upload/read", kFileLimit, false, 200, "file 1048576 same"},
      {"over its own limit, by Content-Length", "/upload/read", kFileLimit + 1, false, 413, ""},
      {"over its own limit, chunked", "/upload/read", kFileLimit + 20'000, true, 413, ""},
      {"kept by the handler", "/upload/keep", 100'000, false, 200, "file 100000 same"},
      {"empty body: nothing to stream", "/upload/read", 0, false, 200, "memory 0"},
      {"another route, in memory", "/echo", 10, false, 200, "[" + pattern(10) + "]"},
      {"another route, over max_body_bytes", "/echo", kMaxBody + 1, false, 413, ""},
  };
  for (const Case& c : cases) {
    std::string body = pattern(c.bytes);
    std::string request = "POST " + c.target + " HTTP/1.1\r\nHost: x\r\n";
    request += c.chunk ? "Transfer-Encoding: chunked\r\n\r\n" + chunked(body)
                       : "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                             // Refused from the head alone: the body is never sent.
                             (c.status == 413 ? "" : body);
    int fd = ConnectFrom("127.0.0.1", "127.0.0.1", server.port());
    SendAll(fd, request);
    testing::HttpReply reply = ReadReply(fd);
    close(fd);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.status == 200) EXPECT_EQ(reply.body, c.body) << c.name;
    // After each case the folder must be empty: the file is removed once answered, or was moved by
    // the keep route.
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name;
  }
  // The kept file is the only survivor and holds all 100000 bytes.
  EXPECT_EQ(std::filesystem::file_size(kept), 100'000u);
  server.Stop();
  std::filesystem::remove_all(folder);
  std::filesystem::remove(kept);
}

TEST(RouterTest, MatchesMethodAndPathWithParameters) {
  Router router;
  auto answer = [](std::string text) {
    return [text](const Request& request) {
      Response response;
      std::string body = text;
      // Listed in the container's order; the stores case expects id before store.
      for (const auto& [name, value] : request.path_params) body += " " + name + "=" + value;
      response.body = body;
      return response;
    };
  };
  router.Add("GET", "/products", answer("list"));
  router.Add("POST", "/products", answer("create"));
  router.Add("GET", "/products/{id}", answer("one"));
  router.Add("DELETE", "/products/{id}", answer("delete"));
  // Registered after /products/{id}, yet the exact path still wins, as the special case expects.
  router.Add("GET", "/products/special", answer("special"));
  router.Add("GET", "/stores/{store}/products/{id}", answer("stock"));

  struct Case {
    const char* method;
    const char* path;
    int status;
    std::string body;
    std::string allow;
  };
  const std::vector<Case> cases = {
      {"GET", "/products", 200, "list", ""},
      {"POST", "/products", 200, "create", ""},
      {"GET", "/products/7", 200, "one id=7", ""},
      {"HEAD", "/products/7", 200, "one id=7", ""},
      {"DELETE", "/products/7", 200, "delete id=7", ""},
      {"GET", "/products/special", 200, "special", ""},
      {"GET", "/stores/3/products/9", 200, "stock id=9 store=3", ""},
      {"PUT", "/products/7", 405, "", "GET, DELETE"},
      {"DELETE", "/products", 405, "", "GET, POST"},
      {"GET", "/products/", 404, "", ""},
      {"GET", "/products/7/extra", 404, "", ""},
      {"GET", "/Products", 404, "", ""},
      {"GET", "/", 404, "", ""},
  };
  for (const Case& c : cases) {
    Request request;
    request.method = c.method;
    request.path = c.path;
    Response response = router.Route(request);
    std::string label = std::string(c.method) + " " + c.path;
    EXPECT_EQ(response.status, c.status) << label;
    EXPECT_EQ(response.body, c.body) << label;
    EXPECT_EQ(response.Header("Allow"), c.allow) << label;
  }
}

TEST(RequestTest, QueryParametersAndHeadersAreFound) {
  Request request;
  // %2B decodes to + and + to a space, and the first of two token entries is the one returned.
  request.query = "a=1&token=x%2By+z&empty=&token=second";
  request.headers = {{"x-bridge-token", "T"}, {"Host", "h"}};
  EXPECT_EQ(request.QueryParam("token"), "x+y z");
  EXPECT_EQ(request.QueryParam("empty"), "");
  EXPECT_EQ(request.QueryParam("missing"), "");
  // Header lookup ignores case.
  EXPECT_EQ(request.Header("X-Bridge-Token"), "T");
  EXPECT_FALSE(request.HasHeader("Origin"));
  // With false, + stays as it is and the invalid %zz passes through unchanged, while %0A becomes a
  // newline.
  EXPECT_EQ(PercentDecode("/a%0Ab+c%zz", false), "/a\nb+c%zz");
}

}  // namespace
}  // namespace dagamora::http
