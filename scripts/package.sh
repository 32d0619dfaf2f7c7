#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source package and every binary package of debian/control
# from the working tree, checks them with lintian (no error, no warning) and
# leaves in dist/ the .deb files, the source package, the .changes and
# .buildinfo files, the build log and lintian's output, printing their paths.
# Installs what is missing first: dpkg-dev and lintian, then the
# Build-Depends of debian/control.
#
#   DIST=FOLDER        where the results go (default: dist)
#   NEXT_VERSION=V     build as version V: a changelog entry for V is added
#                      to the copy that is built, as dch would (the upgrade
#                      test's next release); with DEB_BUILD_OPTIONS=nocheck
#                      it is quick
#   JOBS               build and test jobs (default: all cores)
# Needs root or sudo only to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-lib.sh
source=$PWD
jobs=${JOBS:-$(nproc)}
dist=${DIST:-dist}
# Where the results go, as the messages name it: DIST may be absolute.
case $dist in
  /*) shown=$dist ;;
  *) shown=$source/$dist ;;
esac

# debootstrap: for the clean-room test of the built packages.
find_missing dpkg-dev lintian debootstrap
if [ ${#missing[@]} -gt 0 ]; then
  install_missing package
fi

if ! unmet=$(dpkg-checkbuilddeps 2>&1); then
  echo "package: installing the missing Build-Depends of debian/control: ${unmet##*dependencies: }"
  apt_update_once package
  apt_get_quietly package build-dep -y --no-install-recommends "$source"
else
  echo "package: every Build-Depends of debian/control is installed."
fi

# dpkg-buildpackage writes its results next to the source and its build
# tree inside it, so it builds a copy: the working tree stays as it was and
# an old build/ folder cannot leak into the packages.
work=$(mktemp -d /tmp/mscmouse-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/mscmouse"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$work/mscmouse"
else
  tar --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -xf - -C "$work/mscmouse"
fi

if [ -n "${NEXT_VERSION:-}" ]; then
  changelog=$work/mscmouse/debian/changelog
  maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$changelog" | head -1)
  {
    printf 'mscmouse (%s) unstable; urgency=medium\n\n' "$NEXT_VERSION"
    printf '  * Rebuilt as %s to test upgrades and downgrades.\n\n' "$NEXT_VERSION"
    printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
    cat "$changelog"
  } >"$changelog.new"
  mv "$changelog.new" "$changelog"
  echo "package: building as version $NEXT_VERSION"
fi

# noddebs: no -dbgsym packages, so that dist/ holds exactly what a user
# installs. -us -uc: nothing is signed here.
version=$(dpkg-parsechangelog -l "$work/mscmouse/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
log=$work/mscmouse_${version}_${arch}.build
echo "package: dpkg-buildpackage -us -uc with $jobs jobs in $work/mscmouse (log: $log)"
if ! (cd "$work/mscmouse" &&
  DEB_BUILD_OPTIONS="parallel=$jobs noddebs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc) \
  >"$log" 2>&1; then
  tail -n 80 "$log"
  mkdir -p "$dist" && cp "$log" "$dist/"
  echo "package: dpkg-buildpackage failed; the whole log is $shown/$(basename "$log")"
  exit 1
fi
# The suite's summary and the tests that skipped themselves, with why.
sed -n '/tests passed, /p; /^run_ctest: /,/^make/p' "$log" | grep -v '^make' || true

changes=$work/mscmouse_${version}_${arch}.changes
echo "package: lintian $(basename "$changes")"
status=0
lintian --fail-on error,warning --info "$changes" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"

mkdir -p "$dist"
rm -f "$dist"/*.deb "$dist"/*.changes "$dist"/*.buildinfo "$dist"/*.dsc "$dist"/*.tar.* \
  "$dist"/*.build "$dist"/lintian.txt
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$work"/*.dsc "$work"/*.tar.* "$log" \
  "$work/lintian.txt" "$dist/"
if [ "$status" -ne 0 ]; then
  echo "package: lintian reported an error or a warning (see $shown/lintian.txt)"
  exit 1
fi
echo "package: lintian reported no error and no warning"
echo "package: the results are"
for file in "$dist"/*; do
  if [ -f "$file" ]; then echo "  $shown/${file##*/}"; fi
done
