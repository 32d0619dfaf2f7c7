#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI's Debian package step: builds every package with the suite and lintian
# (results in dist/), installs them on this machine and purges them, builds
# the next patch version quickly (nocheck, in dist/next) and runs the
# clean-room test (fresh minimal chroots of this release and of the one
# beside it, that install, use, upgrade, downgrade and purge them) and the
# maintainer scripts' test in the systemd guest.
#
# --suite-passed, for a run whose suite has just passed on this tree (.ci/run):
# the packages are built without running the suite a second time; the rest
# is as above. --quick (scripts/test-on-release.sh --packages) also keeps
# the clean room to this release, with no guest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-lib.sh
quick=false
suite_passed=false
case ${1:-} in
  --quick) quick=true suite_passed=true ;;
  --suite-passed) suite_passed=true ;;
  "") ;;
  *) echo "usage: $0 [--quick|--suite-passed]" >&2; exit 2 ;;
esac

if $suite_passed; then
  DEB_BUILD_OPTIONS=nocheck scripts/package.sh
else
  scripts/package.sh
fi
python3 tests/package/apt_install_test.py --dist dist --c-host tests/driver/c_host_test.c

# The next release as dch would start it: the patch number one up (past a
# release candidate of the same numbers too).
version=$(cmake -DCHANGELOG=debian/changelog -DPART=numbers -P cmake/changelog_version.cmake 2>&1)
next=${version%.*}.$((${version##*.} + 1))
echo "ci-packages: building $next as the version to upgrade to"
NEXT_VERSION=$next DIST=dist/next DEB_BUILD_OPTIONS=nocheck scripts/package.sh
# In a clean chroot of this release and of the one beside it: packages
# built on Debian 12 serve Debian 13 too.
releases=(--release "$(. /etc/os-release && echo "$VERSION_CODENAME")")
other=$(other_release)
[ -z "$other" ] || $quick || releases+=(--release "$other")
python3 tests/package/clean_room_test.py --dist dist --next dist/next "${releases[@]}"
$quick && exit 0
# The maintainer scripts with running instances, under systemd in the
# kernel guest.
python3 tests/kernel/package_service_test.py --dist dist --next dist/next
