#!/usr/bin/env bash
# Installs, idempotently, every Debian 12 package that the build, the tests, the
# demo and the benchmarks need. Run as root; does nothing when all are present.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  liblzma-dev libzstd-dev libssl-dev zlib1g-dev
  # fuzzing and sanitizer builds (clang's libFuzzer and sanitizer runtimes, symbolizer)
  clang libclang-rt-14-dev llvm
  # the formatting and naming checks (scripts/check-format.sh, scripts/check-naming.sh)
  clang-format clang-tidy
  # tests, demo and benchmarks
  openssl xz-utils python3 libbenchmark-dev
  # the demo's window on machines without a display
  xvfb xauth
  # the window's font and the rendered images
  fonts-liberation
  # the peer tools the benchmarks compare against
  nginx-light casync zsync rsync aria2 curl time tar diffutils
  # the proxy and cache tests (a Squid in front of nginx)
  squid
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run as root (or with sudo) to install them" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y --no-install-recommends "${missing[@]}"
