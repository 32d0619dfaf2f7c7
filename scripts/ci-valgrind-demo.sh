#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: builds mscmouse (RelWithDebInfo, no sanitizers) and runs `mscmouse
# --demo` under valgrind's memcheck: the simulated mouse, the pty, the serial
# path, the driver and the text output, start to end. Fails on any memcheck
# error, a definite leak, a nonzero exit of the demo, or a demo that has not
# ended after two minutes.
#
# BUILD_DIR chooses the build folder (default: build-ci-valgrind in the checkout).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-lib.sh"
build="${BUILD_DIR:-$root/build-ci-valgrind}"
build_targets ci-valgrind-demo "$build" RelWithDebInfo mscmouse -DMSC_SANITIZE=OFF \
  -DMSC_BUILD_BENCHMARKS=OFF

# The demo's bytes come at the line rate whatever valgrind costs, and its
# deadline allows 5 s beyond the script; the limit here only keeps CI from
# hanging if it never ends. Valgrind notes TIOCEXCL and TIOCNXCL (ioctls
# 0x540c, 0x540d) as unhandled; they take no argument, so nothing is missed.
echo "ci-valgrind-demo: mscmouse --demo under valgrind"
timeout --kill-after=10 120 \
  valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --track-fds=no "$build/app/mscmouse" --demo </dev/null

echo "ci-valgrind-demo: the demo ran clean under valgrind"
