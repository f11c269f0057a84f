#!/usr/bin/env bash
# The Windows build under Wine against the Linux build of the same code on
# this machine: per-frame cost of Qv_Image's BGRA to YV12 conversion
# (libyuv) and of the 'C264' plug-in's encoding (libx264), from
# platform_cost_bench in each build, as ratios Windows / Linux.
#
#   bench/windows_vs_linux.sh [LINUX-BUILD] [MINGW-BUILD] [RUNS] [SCALE]
#
# Defaults: build/linux build/mingw 3 1. The two programs run in turn, RUNS
# times each, so that both meet the same load; each figure is the best run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=${1:-$root/build/linux}
mingw_build=${2:-$root/build/mingw}
runs=${3:-3}
scale=${4:-1}
linux_program=$linux_build/bin/platform_cost_bench
windows_program=$mingw_build/bin/platform_cost_bench.exe
for program in "$linux_program" "$windows_program"; do
  [ -x "$program" ] || [ -f "$program" ] || {
    echo "missing $program: build platform_cost_bench in both builds first" >&2
    exit 1
  }
done

log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
export KELVO_LOG=$log_dir/kelvo.log
unset KELVO_CONFIG_DIR KELVO_PLUGIN_BASE_DIR

for ((run = 1; run <= runs; ++run)); do
  "$linux_program" "$scale" | sed 's/^/linux /' >>"$log_dir/figures"
  "$root/scripts/wine-run" "$windows_program" "$scale" | tr -d '\r' | sed 's/^/windows /' >>"$log_dir/figures"
done

printf "%-32s %12s %12s %8s\n" "per frame (ms, best run)" linux windows ratio
awk '
  { key = $1 " " $2; if (!(key in best) || $3 < best[key]) best[key] = $3; names[$2] = 1 }
  END {
    for (name in names) {
      l = best["linux " name]; w = best["windows " name]
      printf "%-32s %12.4f %12.4f %7.2fx\n", name, l, w, w / l
    }
  }' "$log_dir/figures" | sort
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
