#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever is missing, builds mscmouse with its tests and runs every
# test. Extra arguments go to cmake, e.g. scripts/test.sh -DMSC_WERROR=ON.
# BUILD_DIR chooses the build folder (default: build); JOBS the parallel
# build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

echo "test: checking the Debian packages the build and the tests need"
scripts/install-deps.sh
scripts/install-kernel-test-deps.sh

echo "test: configuring in $build"
cmake -S . -B "$build" -DMSC_BUILD_TESTS=ON "$@"
echo "test: building with $jobs jobs"
cmake --build "$build" -j"$jobs"
echo "test: running every test"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
