#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever is missing, builds mscmouse and runs `mscmouse --demo`: a
# simulated Mouse Systems mouse on a pseudo-terminal, read through the real
# serial path. Extra arguments go to mscmouse, e.g. scripts/demo.sh --output json.
# BUILD_DIR chooses the build folder (default: build), JOBS the build jobs
# (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-lib.sh

build=${BUILD_DIR:-build}

echo "demo: checking the Debian packages the build needs"
scripts/install-deps.sh

echo "demo: configuring and building in $build"
# Every option at its default: a sanitizer run in the same folder before
# does not make this a sanitized program.
configure_build demo "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target mscmouse mscmouse-sim

echo "demo: running $build/app/mscmouse --demo $*"
exec "$build/app/mscmouse" --demo "$@"
