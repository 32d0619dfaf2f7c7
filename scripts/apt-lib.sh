# SPDX-License-Identifier: MIT
# Sourced by the scripts that install Debian packages: apt-get as root or
# through sudo, quiet unless it fails, and which of a list of packages are missing.
# shellcheck shell=bash

apt_sudo=""
[ "$(id -u)" -eq 0 ] || apt_sudo="sudo"

apt_get() {
  DEBIAN_FRONTEND=noninteractive $apt_sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# apt_get_quietly WHO ARGUMENT...: apt_get with its output kept aside; on
# failure WHO says what failed and shows that output, then it returns 1.
apt_get_quietly() {
  local who=$1 log status=0
  shift
  log=$(mktemp)
  apt_get "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$who: apt-get $* failed (exit $status); its output:" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}

apt_updated=false
apt_update_once() {
  $apt_updated || apt_get_quietly "$1" update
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
  apt_update_once "$1"
  apt_get_quietly "$1" install -y --no-install-recommends "${missing[@]}"
}

# The Debian release beside this machine's that the project is tested on
# too: Debian 13 on a Debian 12 machine and back; nothing on another.
other_release() {
  case $(. /etc/os-release && echo "${VERSION_CODENAME:-}") in
    bookworm) echo trixie ;;
    trixie) echo bookworm ;;
  esac
}
