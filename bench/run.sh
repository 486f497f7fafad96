#!/usr/bin/env bash
# The benchmark in one command: builds what it needs into build-bench/ (or $BUILD_DIR), runs the
# start-up, memory and bridge figures side by side with the engine alone and the portable core's
# micro-benchmarks, prints the table and writes it as CSV and JSON to <build>/bench-results/.
# Options are passed on to bench.py (for instance --runs 20, --skip bridge); see bench/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
engine=${OV_BENCH_ENGINE:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}

"$root/scripts/install-deps.sh"
if [[ ! -x "$engine" ]]; then
  echo "the engine's sample browser is not at $engine (set OV_BENCH_ENGINE)" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target ov_bench --parallel "${OV_BENCH_JOBS:-2}"

port=$(sed -n 's/^OV_BENCH_PORT:STRING=//p' "$build/CMakeCache.txt")
bin="$build/bench"
core_bench=""
[[ -x "$bin/ov_core_bench" ]] && core_bench="$bin/ov_core_bench"
exec /usr/bin/python3 "$root/bench/bench.py" --port "$port" \
  --program "$bin/ombrevalline-bench" --steps "$bin/ov_bench_startup_steps" \
  --bare "$bin/ov_bench_bare_window" --engine "$engine" --map-watch "$bin/ov_bench_map_watch" \
  --core-bench "$core_bench" --out "$build/bench-results" "$@"
