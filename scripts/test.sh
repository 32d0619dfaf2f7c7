#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever is missing, builds mscmouse with its tests and runs every
# test, then lists the skipped ones with their reasons. Extra arguments go
# to cmake, e.g. scripts/test.sh -DMSC_WERROR=ON; every option not given is
# at its default, whatever the build folder held before. BUILD_DIR chooses
# the build folder (default: build); JOBS the parallel build and test jobs
# (default: all cores). Where the kernel kit cannot be fetched (no network),
# everything else still builds and runs and the kernel tests say why they
# skipped; MSC_REQUIRE_FIXTURES=1 makes such a skip a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-lib.sh

build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

echo "test: checking the Debian packages the build and the tests need"
scripts/install-deps.sh
if ! scripts/install-kernel-test-deps.sh; then
  echo "test: going on without the kernel kit; the kernel tests will say why they skip"
fi

echo "test: configuring in $build"
configure_build test "$build" -DMSC_BUILD_TESTS=ON "$@" >/dev/null
echo "test: building with $jobs jobs"
cmake --build "$build" -j"$jobs"
echo "test: running every test"
# ctest, then each skipped test with the reason it gave (the same lister as
# the Debian build's).
exec python3 tests/package/run_ctest.py --build-dir "$build" --jobs "$jobs"
