// A CUPS scheduler of the test's own: Debian's cupsd started in a fresh
// temporary folder, listening only on a Unix socket there, with a "capture"
// backend that stands in for a thermal printer by saving every job's bytes
// and title to files named after the job id. libcups in this process (and
// the lpadmin/lpstat commands it runs) is pointed at it through CUPS_SERVER.
//
// Needs root, as cupsd itself does: it runs backends as the user lp.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/common/status.h"

namespace dagamora::testing {

class PrivateCupsd {
 public:
  // Starts the scheduler and waits until it answers.
  static Result<std::unique_ptr<PrivateCupsd>> Start();
  // Stops the scheduler and removes its folder.
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Adds an enabled raw queue (no PPD, no filter) whose device is the
  // capture backend.
  Status AddCaptureQueue(const std::string& name);
  // Runs a CUPS command-line tool (lpadmin, cupsreject, ...) against this
  // scheduler; fails with its output when it exits non-zero.
  Status Run(const std::vector<std::string>& argv);

  struct Captured {
    int job_id = 0;
    std::string title;          // the job's title as CUPS lists it
    std::string backend_title;  // the title the backend was handed
    std::string bytes;          // the job's data as the printer would receive it
  };
  // Waits until the backend has stored job `job_id` and CUPS reports the job
  // completed, then returns what was captured.
  Result<Captured> WaitForJob(int job_id, std::chrono::milliseconds timeout);
  // The id of the newest job of `queue` (0 when there is none).
  int NewestJobId(const std::string& queue);
  // The IPP state of job `job_id` (IPP_JSTATE_COMPLETED, _CANCELED, ...), or
  // 0 when CUPS does not know the job.
  int JobState(int job_id);
  // The number of jobs of `queue` that are not finished (pending, held,
  // processing): a failed printout must leave none.
  int ActiveJobs(const std::string& queue);

  const std::string& socket_path() const { return socket_; }

 private:
  PrivateCupsd() = default;

  std::string dir_;
  std::string socket_;
  std::string capture_dir_;
  pid_t pid_ = -1;
};

}  // namespace dagamora::testing
