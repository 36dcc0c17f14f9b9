#include "tests/support/private_cupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace dagamora::testing {
namespace fs = std::filesystem;
namespace {

// Stands in for the printer: keeps each job's data and title, written under
// a temporary name first so a test never reads a half-written file.
constexpr const char* kCaptureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Receipt capture"'
  exit 0
fi
dir="${DEVICE_URI#capture:}"
if [ $# -ge 6 ]; then cat "$6" > "$dir/$1.part"; else cat > "$dir/$1.part"; fi
printf '%s' "$3" > "$dir/$1.title"
mv "$dir/$1.part" "$dir/$1.data"
exit 0
)";

Status WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out ? Status::Ok() : Status::Error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SocketAnswers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

Result<std::unique_ptr<PrivateCupsd>> PrivateCupsd::Start() {
  if (geteuid() != 0) return Status::Error("the private cupsd needs root (it runs backends as lp)");
  passwd* lp = getpwnam("lp");
  if (lp == nullptr) return Status::Error("no user lp");

  std::unique_ptr<PrivateCupsd> cupsd(new PrivateCupsd());
  std::string pattern = (fs::temp_directory_path() / "dagamora-cups-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return Status::Error("mkdtemp failed");
  cupsd->dir_ = pattern;
  const std::string& d = cupsd->dir_;
  // lp (backends) must reach the spool files and the capture folder.
  chmod(d.c_str(), 0755);
  for (const char* sub :
       {"etc", "spool", "spool/tmp", "cache", "state", "log", "bin", "bin/backend", "capture"}) {
    fs::create_directories(d + "/" + sub);
    chmod((d + "/" + sub).c_str(), 0755);
  }
  cupsd->capture_dir_ = d + "/capture";
  if (chown(cupsd->capture_dir_.c_str(), lp->pw_uid, lp->pw_gid) != 0) {
    return Status::Error("cannot hand the capture folder to lp");
  }
  // CUPS's own helpers, and our backend beside nothing else: cupsd runs a
  // backend as lp only when it is root-owned and not writable by others.
  for (const char* sub : {"daemon", "notifier", "filter", "cgi-bin", "monitor", "driver"}) {
    std::error_code ignored;
    if (fs::exists(std::string("/usr/lib/cups/") + sub)) {
      fs::create_directory_symlink(std::string("/usr/lib/cups/") + sub, d + "/bin/" + sub, ignored);
    }
  }
  std::string backend = d + "/bin/backend/capture";
  RETURN_IF_ERROR(WriteFile(backend, kCaptureBackend));
  chmod(backend.c_str(), 0755);

  cupsd->socket_ = d + "/cups.sock";
  RETURN_IF_ERROR(WriteFile(d + "/cups-files.conf",
                            "ServerRoot " + d +
                                "/etc\n"
                                "ServerBin " +
                                d +
                                "/bin\n"
                                "RequestRoot " +
                                d +
                                "/spool\n"
                                "TempDir " +
                                d +
                                "/spool/tmp\n"
                                "CacheDir " +
                                d +
                                "/cache\n"
                                "StateDir " +
                                d +
                                "/state\n"
                                "ServerKeychain " +
                                d +
                                "/etc/ssl\n"
                                "Printcap " +
                                d +
                                "/printcap\n"
                                "AccessLog " +
                                d +
                                "/log/access_log\n"
                                "ErrorLog " +
                                d +
                                "/log/error_log\n"
                                "PageLog " +
                                d +
                                "/log/page_log\n"
                                "User lp\nGroup lp\nSystemGroup root\nFileDevice No\n"));
  RETURN_IF_ERROR(WriteFile(
      d + "/cupsd.conf", "Listen " + cupsd->socket_ +
                             "\n"
                             "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n"
                             "  JobPrivateAccess all\n  JobPrivateValues none\n"
                             "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                             "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                             "</Policy>\n"));

  // Everything libcups does in this process, and the tools we run, go to
  // this scheduler.
  setenv("CUPS_SERVER", cupsd->socket_.c_str(), 1);
  cupsSetServer(cupsd->socket_.c_str());

  pid_t pid = fork();
  if (pid < 0) return Status::Error("fork failed");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int log = open((d + "/log/cupsd_output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    std::string conf = d + "/cupsd.conf";
    std::string files = d + "/cups-files.conf";
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  cupsd->pid_ = pid;
  for (int i = 0; i < 200; ++i) {
    if (SocketAnswers(cupsd->socket_)) return cupsd;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      cupsd->pid_ = -1;
      return Status::Error("cupsd exited at start: " + ReadFile(d + "/log/cupsd_output") +
                           ReadFile(d + "/log/error_log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Status::Error("cupsd did not answer on " + cupsd->socket_);
}

PrivateCupsd::~PrivateCupsd() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    bool exited = false;
    for (int i = 0; i < 100 && !exited; ++i) {
      exited = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!exited) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

Status PrivateCupsd::Run(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return Status::Error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) return Status::Error("fork failed");
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string output;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Status::Error(argv[0] + " failed: " + output);
  }
  return Status::Ok();
}

Status PrivateCupsd::AddCaptureQueue(const std::string& name) {
  return Run({"lpadmin", "-p", name, "-E", "-v", "capture:" + capture_dir_});
}

namespace {

struct JobInfo {
  ipp_jstate_t state;
  std::string title;  // job-name as CUPS lists it
};

std::optional<JobInfo> FindJob(int job_id) {
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  std::optional<JobInfo> found;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == job_id) found = JobInfo{jobs[i].state, jobs[i].title ? jobs[i].title : ""};
  }
  cupsFreeJobs(count, jobs);
  return found;
}

}  // namespace

Result<PrivateCupsd::Captured> PrivateCupsd::WaitForJob(int job_id,
                                                        std::chrono::milliseconds timeout) {
  const std::string base = capture_dir_ + "/" + std::to_string(job_id);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last_state = "unknown";
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<JobInfo> job = FindJob(job_id);
    if (job) last_state = std::to_string(job->state);
    if (job && job->state >= IPP_JSTATE_CANCELED && job->state != IPP_JSTATE_COMPLETED) {
      return Status::Error("job " + std::to_string(job_id) + " ended in state " + last_state +
                           ": " + ReadFile(dir_ + "/log/error_log"));
    }
    if (job && job->state == IPP_JSTATE_COMPLETED && fs::exists(base + ".data")) {
      return Captured{job_id, job->title, ReadFile(base + ".title"), ReadFile(base + ".data")};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Status::Error("job " + std::to_string(job_id) + " not completed in time (state " +
                       last_state + ")");
}

int PrivateCupsd::NewestJobId(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  int newest = 0;
  for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
  cupsFreeJobs(count, jobs);
  return newest;
}

int PrivateCupsd::JobState(int job_id) {
  std::optional<JobInfo> job = FindJob(job_id);
  return job ? static_cast<int>(job->state) : 0;
}

int PrivateCupsd::ActiveJobs(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(count, jobs);
  return count;
}

}  // namespace dagamora::testing
