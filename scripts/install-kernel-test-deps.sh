#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the kernel tests (tests/kernel) need and is missing: QEMU,
# busybox, evtest and libinput's tools from Debian; then fetches Debian's
# kernel and udev into the tests' cache with apt-get download (the host's
# /boot and systemd stay as they are). Needs root or sudo for apt-get and
# Debian's archive; fails, saying why in a line, when they cannot be had.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-lib.sh

packages=(qemu-system-x86 busybox-static evtest libinput-tools)

find_missing "${packages[@]}"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-kernel-test-deps: every package the kernel tests need is already installed."
else
  install_missing install-kernel-test-deps
fi

# apt-get download needs package lists that know Debian's kernel. Without
# the network apt-get update only warns; its output goes to the kit, which
# says in one line why there is no kernel to fetch.
kit_options=()
if ! apt-cache show linux-image-amd64 >/dev/null 2>&1; then
  echo "install-kernel-test-deps: updating the package lists to find Debian's kernel"
  update_log=$(mktemp)
  trap 'rm -f "$update_log"' EXIT
  apt_get update >"$update_log" 2>&1 || true
  kit_options=(--update-log "$update_log")
fi
python3 tests/kernel/guest_kit.py --fetch "${kit_options[@]}"
