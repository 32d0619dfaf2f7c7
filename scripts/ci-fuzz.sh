#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs clang and libFuzzer's runtime where missing, builds the libFuzzer
# targets (decoder, lifecycle, capture, udev_rule) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a bounded time from its
# seed corpus. Fails on any finding (crash, failed check, sanitizer report,
# leak, timeout).
#
# Usage: scripts/ci-fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# BUILD_DIR chooses the build folder (default: build-fuzz in the checkout).
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "ci-fuzz: SECONDS_PER_TARGET must be a whole number of seconds, got '$seconds'" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
jobs="${JOBS:-$(nproc)}"

source "$root/scripts/apt-lib.sh"
source "$root/scripts/build-lib.sh"

# What the program's build needs, then clang and libFuzzer's runtime.
"$root/scripts/install-deps.sh"
find_missing clang libclang-rt-dev
if [ ${#missing[@]} -gt 0 ]; then
  install_missing ci-fuzz
fi

echo "ci-fuzz: configuring $build for clang with the fuzzers"
configure_build ci-fuzz "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMSC_BUILD_FUZZERS=ON -DMSC_BUILD_TESTS=OFF -DMSC_BUILD_BENCHMARKS=OFF -DMSC_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_decoder fuzz_lifecycle fuzz_capture fuzz_udev_rule

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one target; new inputs go to a scratch corpus, never into the
# checkout, and a finding is kept under $work/<target>/ for the log.
fuzz() {
  local target="$1" max_len="$2"
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
      -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" \
      "$work/$target/corpus" "$root/fuzz/corpus/$target" >"$work/$target/log" 2>&1; then
    echo "ci-fuzz: $target ran clean for ${seconds}s: $(grep -m1 -o 'Done [0-9]* runs' "$work/$target/log")"
  else
    echo "ci-fuzz: $target FAILED; its log follows" >&2
    tail -n 60 "$work/$target/log" >&2
    for artifact in "$work/$target/artifacts/"*; do
      [ -e "$artifact" ] || continue
      echo "ci-fuzz: input that failed ($artifact), as hex:" >&2
      od -An -tx1 "$artifact" | head -n 40 >&2
    done
    return 1
  fi
}

# All targets at once when there are cores for it, so CI waits one period.
# A capture line is at most 64 KiB; inputs a few times that reach the
# over-long path in every place.
targets=("decoder 16384" "lifecycle 4096" "capture 262144" "udev_rule 4096")
status=0
if [ "$jobs" -ge 2 ]; then
  pids=()
  for target in "${targets[@]}"; do
    # shellcheck disable=SC2086 # name and length, split on purpose
    fuzz $target & pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
else
  for target in "${targets[@]}"; do
    # shellcheck disable=SC2086
    fuzz $target || status=1
  done
fi
exit "$status"
