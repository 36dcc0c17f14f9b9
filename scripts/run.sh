#!/usr/bin/env bash
# Starts the cloud service with its demo store, then the window; the service
# stops when the window closes. Both keep their data under the current folder:
# the service in cloud-data/, the window in database/.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$repo/$build" ;; esac

"$build/dagamora-cloud" --listen 127.0.0.1:8000 --data-dir cloud-data \
  --web-dir "$repo/frontend/dist" --demo &
cloud=$!
trap 'kill "$cloud" 2>/dev/null; wait "$cloud" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  curl -fsS http://127.0.0.1:8000/api/health >/dev/null 2>&1 && break
  kill -0 "$cloud" 2>/dev/null || { echo "the cloud service did not start" >&2; exit 1; }
  sleep 0.1
done
echo "Cloud service on http://localhost:8000 (sign-in passwords: cloud-data/initial-passwords.txt)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/dagamora"
else
  echo "No display: running under Xvfb"
  xvfb-run -a "$build/dagamora"
fi
