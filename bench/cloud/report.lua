-- Prints wrk's figures on one line for bench/cloud_bench.py: requests, the
-- run's length, latency percentiles (microseconds) and the failed requests
-- (socket errors, and answers of status 400 or more).
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT requests=%d duration_us=%d p50_us=%d p99_us=%d socket_errors=%d bad_status=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.timeout, e.status))
end
