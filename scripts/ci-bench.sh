#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: builds the benchmarks in Release and runs each once, briefly:
# decoder_bench for a moment per case, host_latency with a few hundred
# packets and a 2-second idle window, xorg_input_bench.py (as root,
# which Xorg without a console needs) with small bursts, and
# uart_trigger_bench.py with 20 packets where the kernel guest can run. It
# fails only when a program fails (the two decoders disagree, mscmouse
# reports a wrong event or does not exit 0 on SIGTERM, the guest's reader
# never answers), never on a time: the figures are printed for the log.
#
# BUILD_DIR chooses the build folder (default: build-ci-bench in the checkout).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-lib.sh"
build="${BUILD_DIR:-$root/build-ci-bench}"
build_targets ci-bench "$build" Release \
  "decoder_bench host_latency mscmouse mscmouse_xorg xi2_raw_motion" \
  -DMSC_BUILD_BENCHMARKS=ON -DMSC_XORG=ON

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Google Benchmark exits 0 even when a case calls SkipWithError, as
# decoder_bench does when the decoders disagree; the JSON copy says so.
echo "ci-bench: decoder_bench, briefly"
"$build/bench/decoder_bench" --benchmark_min_time=0.05 \
  --benchmark_out="$work/decoder.json" --benchmark_out_format=json
python3 - "$work/decoder.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
if not runs:
    sys.exit("ci-bench: decoder_bench ran no case")
failed = [f'{r["name"]}: {r.get("error_message", "")}' for r in runs if r.get("error_occurred")]
if failed:
    sys.exit("ci-bench: decoder_bench failed:\n  " + "\n  ".join(failed))
PY

echo "ci-bench: host_latency, briefly"
"$build/bench/host_latency" --packets 300 --idle 2

if [ "$(id -u)" -eq 0 ]; then
  echo "ci-bench: xorg_input_bench.py, briefly"
  python3 "$root/bench/xorg_input_bench.py" --module-dir "$build/xorg" \
    --mscmouse "$build/app/mscmouse" --xi2-raw-motion "$build/bench/xi2_raw_motion" \
    --packets 100 --paced 50 --burst 2000 --rounds 2
else
  echo "ci-bench: xorg_input_bench.py not run: Xorg without a console needs root"
fi

echo "ci-bench: uart_trigger_bench.py, briefly"
status=0
python3 "$root/bench/uart_trigger_bench.py" --mscmouse "$build/app/mscmouse" --packets 20 ||
  status=$?
if [ "$status" -eq 77 ]; then
  echo "ci-bench: uart_trigger_bench.py not run: the kernel guest cannot run here"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

echo "ci-bench: the benchmarks ran clean"
