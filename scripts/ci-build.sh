#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shared by the CI scripts that build a few targets of their own: installs
# what is missing, configures BUILD_DIR with BUILD_TYPE, warnings as errors
# and no test suite, plus any further CMake options (every other option at
# its default, whatever the folder held), and builds TARGETS.
#
# Usage: scripts/ci-build.sh BUILD_DIR BUILD_TYPE "TARGET..." [CMAKE_OPTION...]
# JOBS sets the build jobs (default: all cores).
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_DIR BUILD_TYPE \"TARGET...\" [CMAKE_OPTION...]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-lib.sh"
build="$1" type="$2" targets="$3"
shift 3

"$root/scripts/install-deps.sh"
echo "ci-build: building $targets ($type) in $build"
configure_build ci-build "$build" -DCMAKE_BUILD_TYPE="$type" -DMSC_BUILD_TESTS=OFF \
  -DMSC_WERROR=ON "$@" >/dev/null
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target $targets
