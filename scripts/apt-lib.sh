# SPDX-License-Identifier: MIT
# Sourced by the scripts that install Debian packages: apt-get as root or
# through sudo, and which of a list of packages are missing.

apt_sudo=""
[ "$(id -u)" -eq 0 ] || apt_sudo="sudo"

apt_get() {
  DEBIAN_FRONTEND=noninteractive $apt_sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

apt_updated=false
apt_update_once() {
  $apt_updated || apt_get update -qq
  apt_updated=true
}

# Sets the array missing to those of the packages named that are not installed.
find_missing() {
  missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
}

# install_missing WHO: says, under the script's name WHO, which packages of
# the array missing it installs, and installs them.
install_missing() {
  echo "$1: installing missing Debian packages: ${missing[*]}"
  apt_update_once
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}
