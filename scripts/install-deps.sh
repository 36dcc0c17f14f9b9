#!/usr/bin/env bash
# Installs every Debian package the build and the tests use, then the web interface's npm packages.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libpq-dev postgresql-15 nlohmann-json3-dev libboost1.81-dev libssl-dev libcrypt-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libcups2-dev cups-daemon cups-client
  libzip-dev libexpat1-dev libcsv-dev libfreexl-dev
  xvfb xauth dbus-x11 x11-utils fonts-dejavu-core util-linux procps curl python3 wrk nginx
  nodejs npm chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine may carry its own newer node/npm outside Debian's packages; keep it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f frontend/package.json ]; then
  stamp=frontend/node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ frontend/package-lock.json -nt "$stamp" ]; then
    (cd frontend && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
fi
