#!/usr/bin/env bash
# Installs what the kernel tests (tests/kernel) need and is missing: QEMU,
# busybox, evtest and libinput's tools from Debian; then fetches Debian's
# kernel and udev into the tests' cache with apt-get download (the host's
# /boot and systemd stay as they are). Needs root or sudo for apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(qemu-system-x86 busybox-static evtest libinput-tools)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-kernel-test-deps: every package the kernel tests need is already installed."
else
  echo "install-kernel-test-deps: installing missing Debian packages: ${missing[*]}"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

# apt-get download needs package lists that know Debian's kernel.
if ! apt-cache show linux-image-amd64 >/dev/null 2>&1; then
  echo "install-kernel-test-deps: updating the package lists to find Debian's kernel"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
python3 tests/kernel/guest_kit.py --fetch
