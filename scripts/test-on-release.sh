#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's two commands (scripts/demo.sh, then scripts/test.sh) on
# another Debian release: a minimal debootstrap root of RELEASE, built once
# and kept, a fresh clone of this checkout's committed HEAD in it, and the
# commands run there as a new user would run them.
#
# Usage: scripts/test-on-release.sh [--fresh] [--user NAME] [--packages] RELEASE [CMAKE_OPTION...]
#   RELEASE        a Debian codename, e.g. trixie or bookworm
#   --fresh        build the root anew (only git and ca-certificates in it),
#                  so every package the scripts need is installed from nothing
#   --user NAME    run as NAME, a user with sudo, cloned into /home/NAME;
#                  without it, as root, cloned into /root
#   --packages     then also build the Debian packages there and install,
#                  use and purge them in a clean chroot of RELEASE
#                  (scripts/ci-packages.sh --quick)
# The roots are kept under $XDG_CACHE_HOME/mscmouse/roots (default
# ~/.cache/mscmouse/roots); the package mirror is the one this machine's apt
# uses. CI, MSC_REQUIRE_FIXTURES and JOBS pass through. Needs root (debootstrap,
# chroot and mount), or sudo.
set -euo pipefail
# All in one function, which bash reads whole before it runs: the script
# can be edited while a run of it goes on for many minutes.
main() {
  cd "$(dirname "$0")/.."
  source scripts/apt-lib.sh

  usage="usage: $0 [--fresh] [--user NAME] [--packages] RELEASE [CMAKE_OPTION...]"
  fresh=false user="" packages=false
  while [ $# -gt 0 ]; do
    case $1 in
      --fresh) fresh=true; shift ;;
      --packages) packages=true; shift ;;
      --user) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; user=$2; shift 2 ;;
      -*) echo "$usage" >&2; exit 2 ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
  release=$1
  shift

  if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=CI,MSC_REQUIRE_FIXTURES,JOBS,XDG_CACHE_HOME \
      "$PWD/scripts/test-on-release.sh" \
      $($fresh && echo --fresh) $($packages && echo --packages) ${user:+--user "$user"} \
      "$release" "$@"
  fi
  if ! git rev-parse --verify -q HEAD >/dev/null; then
    echo "test-on-release: $PWD is not a git checkout with a commit; it clones HEAD" >&2
    exit 1
  fi
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "test-on-release: note: uncommitted changes stay here; the root gets HEAD ($(git rev-parse --short HEAD))"
  fi

  find_missing debootstrap git
  if [ ${#missing[@]} -gt 0 ]; then
    install_missing test-on-release
  fi
  if [ ! -e "/usr/share/debootstrap/scripts/$release" ]; then
    echo "test-on-release: debootstrap knows no release '$release'" \
      "(it knows: $(ls /usr/share/debootstrap/scripts | tr '\n' ' '))" >&2
    exit 2
  fi

  # The mirror this machine's apt takes its own release from, and its
  # security archive beside it: the root uses the same ones.
  host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(apt-cache policy | sed -n "s|^ *[0-9]* \([a-z]*://[^ ]*\) $host_release/main .*|\1|p" | head -1)
  security=$(apt-cache policy |
    sed -n "s|^ *[0-9]* \([a-z]*://[^ ]*\) $host_release-security/main .*|\1|p" | head -1)
  if [ -z "$mirror" ]; then
    echo "test-on-release: apt here uses no mirror for $host_release/main to take $release from;" \
      "run apt-get update, or add Debian's archive to /etc/apt/sources.list" >&2
    exit 1
  fi

  cache=${XDG_CACHE_HOME:-$HOME/.cache}/mscmouse/roots
  root=$cache/$release
  mkdir -p "$cache"
  # One run per root at a time: a second waits for the first.
  exec 9>"$cache/$release.lock"
  flock 9

  unmount_all() {
    local point
    # Deepest first; a lazy unmount for anything a stray process still holds.
    for point in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do
      umount "$point" 2>/dev/null || umount -l "$point"
    done
  }
  unmount_all

  if $fresh || [ ! -f "$root/.complete" ]; then
    rm -rf "$root" "$root.partial"
    echo "test-on-release: debootstrap $release (minbase, with git and ca-certificates) into $root"
    log=$cache/$release.debootstrap.log
    if ! debootstrap --variant=minbase --include=git,ca-certificates "$release" "$root.partial" \
      "$mirror" >"$log" 2>&1; then
      echo "test-on-release: debootstrap $release failed; the end of its log ($log):" >&2
      tail -n 15 "$log" >&2
      exit 1
    fi
    {
      echo "deb $mirror $release main"
      echo "deb $mirror $release-updates main"
      [ -z "$security" ] || echo "deb $security $release-security main"
    } >"$root.partial/etc/apt/sources.list"
    mv "$root.partial" "$root"
    touch "$root/.complete"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

  # What the tests need of a running system: Xorg and QEMU (/dev/kvm), ptys
  # of the root's own, /dev/shm and a /run.
  trap unmount_all EXIT
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  mount --bind /dev "$root/dev"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=0755 tmpfs "$root/run"
  # What a booted system has there (systemd-analyze run by a user needs it).
  mkdir -p "$root/run/systemd"
  install -d -m 1777 "$root/run/lock"

  if [ -n "$user" ]; then
    if ! chroot "$root" id -u "$user" >/dev/null 2>&1; then
      echo "test-on-release: adding the user $user, with sudo, to the root"
      chroot "$root" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q sudo >/dev/null' ||
        { echo "test-on-release: installing sudo in the root failed" >&2; exit 1; }
      chroot "$root" useradd --create-home --shell /bin/bash "$user"
      echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
      chmod 0440 "$root/etc/sudoers.d/$user"
    fi
    home=/home/$user
  else
    home=/root
  fi

  checkout=$home/mscmouse
  rm -rf "${root:?}$checkout"
  git clone -q --no-local "$PWD" "$root$checkout"
  # A clone checks out the repository's HEAD; a worktree's own may differ.
  git -C "$root$checkout" fetch -q "$PWD" HEAD
  git -C "$root$checkout" checkout -q --detach FETCH_HEAD
  owner=$(chroot "$root" id -u "${user:-root}"):$(chroot "$root" id -g "${user:-root}")
  chown -R "$owner" "$root$checkout"
  echo "test-on-release: $release root $root, $(git rev-parse --short HEAD) cloned into $checkout"

  run_in_root() {
    local as=()
    [ -z "$user" ] || as=(setpriv --reuid="$user" --regid="$user" --init-groups)
    chroot "$root" "${as[@]}" env -i HOME="$home" USER="${user:-root}" LOGNAME="${user:-root}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
      ${CI:+CI="$CI"} ${MSC_REQUIRE_FIXTURES:+MSC_REQUIRE_FIXTURES="$MSC_REQUIRE_FIXTURES"} \
      ${JOBS:+JOBS="$JOBS"} bash -c 'cd "$1" && shift && "$@"' run "$checkout" "$@"
  }

  started=$SECONDS
  echo "test-on-release: scripts/demo.sh in the $release root"
  run_in_root scripts/demo.sh </dev/null
  echo "test-on-release: scripts/test.sh $* in the $release root"
  run_in_root scripts/test.sh "$@" </dev/null
  echo "test-on-release: both commands passed on $release in $((SECONDS - started)) s"
  if $packages; then
    echo "test-on-release: the Debian packages, built and installed in the $release root"
    run_in_root scripts/ci-packages.sh --quick </dev/null
    echo "test-on-release: the packages built on $release install there, in $((SECONDS - started)) s"
  fi
}

main "$@"
