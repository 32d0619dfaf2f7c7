#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages libmscdriver0, libmscdriver-dev and mscmouse from
# the working tree, checks them with lintian (no error, no warning) and
# leaves the .deb files in dist/, printing their paths.
# Installs what is missing first: dpkg-dev and lintian, then the
# Build-Depends of debian/control. JOBS sets the build and test jobs
# (default: all cores). Needs root or sudo only to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-lib.sh
source=$PWD
jobs=${JOBS:-$(nproc)}

find_missing dpkg-dev lintian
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

# dpkg-buildpackage writes its .deb files next to the source and its build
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

# noddebs: the three packages and no -dbgsym ones, so that dist/ holds
# exactly what a user installs.
echo "package: dpkg-buildpackage -us -uc -b with $jobs jobs in $work/mscmouse"
(cd "$work/mscmouse" &&
  DEB_BUILD_OPTIONS="parallel=$jobs noddebs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b)

changes=$(ls "$work"/mscmouse_*.changes)
echo "package: lintian $(basename "$changes")"
lintian --fail-on error,warning --info "$changes" | tee "$work/lintian.txt"
echo "package: lintian reported no error and no warning"

mkdir -p dist
rm -f dist/*.deb
cp "$work"/*.deb dist/
echo "package: the packages are"
for deb in dist/*.deb; do
  echo "  $source/$deb"
done
