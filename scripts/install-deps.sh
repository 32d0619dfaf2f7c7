#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing mscmouse
# need, and only those that are missing. Needs root or sudo for apt-get.
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3
  libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  libevdev-dev libxtst-dev libx11-dev
  xvfb xdotool x11-xserver-utils groff-base systemd
  clang libclang-rt-dev valgrind
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package mscmouse needs is already installed."
  exit 0
fi

echo "install-deps: installing missing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
