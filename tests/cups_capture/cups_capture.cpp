// cups_capture QUEUE...: the private CUPS scheduler of tests/support (with
// its capture backend standing in for a thermal printer) as a program, for
// the script-driven tests. Adds one raw capture queue per argument, prints
// {"server": "<socket>"} on one line (point CUPS_SERVER there), then answers
// one JSON line per command line read from standard input:
//
//   newest QUEUE        {"job": <id of the newest job of QUEUE, 0 if none>}
//   wait JOB MS         {"ok": true, "job", "title", "backend_title", "hex"}
//                       once job JOB is completed and captured within MS
//                       milliseconds; else {"ok": false, "error": "..."}
//   active QUEUE        {"active": <unfinished jobs of QUEUE>}
//
// End of input (the test closed the pipe or died), SIGTERM or SIGINT stop
// the scheduler and remove its folder.
//
// Needs root, as the scheduler does.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/private_cupsd.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// One line of standard input without stdio buffering, so that a stop signal
// interrupts the wait (no SA_RESTART). False at end of input or on a signal.
bool ReadLine(std::string& line) {
  line.clear();
  char c;
  while (!g_stop) {
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      if (c == '\n') return true;
      line += c;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return false;
}

void Answer(const nlohmann::json& answer) {
  std::string text = answer.dump() + "\n";
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using dagamora::testing::PrivateCupsd;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  dagamora::Result<std::unique_ptr<PrivateCupsd>> cupsd = PrivateCupsd::Start();
  if (!cupsd.ok()) {
    std::cerr << "cups_capture: " << cupsd.status().message() << "\n";
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    dagamora::Status added = (*cupsd)->AddCaptureQueue(argv[i]);
    if (!added.ok()) {
      std::cerr << "cups_capture: " << added.message() << "\n";
      return 1;
    }
  }
  Answer({{"server", (*cupsd)->socket_path()}});

  std::string line;
  while (ReadLine(line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "newest") {
      std::string queue;
      words >> queue;
      Answer({{"job", (*cupsd)->NewestJobId(queue)}});
    } else if (command == "active") {
      std::string queue;
      words >> queue;
      Answer({{"active", (*cupsd)->ActiveJobs(queue)}});
    } else if (command == "wait") {
      int job = 0;
      long ms = 0;
      words >> job >> ms;
      dagamora::Result<PrivateCupsd::Captured> captured =
          (*cupsd)->WaitForJob(job, std::chrono::milliseconds(ms));
      if (captured.ok()) {
        Answer({{"ok", true},
                {"job", captured->job_id},
                {"title", captured->title},
                {"backend_title", captured->backend_title},
                {"hex", Hex(captured->bytes)}});
      } else {
        Answer({{"ok", false}, {"error", captured.status().message()}});
      }
    } else {
      Answer({{"ok", false}, {"error", "unknown command: " + line}});
    }
  }
  return 0;  // the scheduler stops with `cupsd`
}
