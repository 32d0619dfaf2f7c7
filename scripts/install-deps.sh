#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running and testing mscmouse
# need, and only those that are missing. Needs root or sudo for apt-get.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/apt-lib.sh"

packages=(
  build-essential cmake pkg-config python3
  libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  libevdev-dev libxtst-dev libx11-dev
  xvfb xdotool x11-xserver-utils groff-base systemd
  clang libclang-rt-dev valgrind
  xserver-xorg-core xserver-xorg-video-dummy xserver-xorg-dev xinput libxi-dev
)

find_missing "${packages[@]}"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package mscmouse needs is already installed."
  exit 0
fi
install_missing install-deps
