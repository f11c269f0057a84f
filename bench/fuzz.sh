#!/usr/bin/env bash
# The long fuzzing run: builds the linux-fuzz preset and runs every fuzz
# target for SECONDS (default 600) at once; what the targets find between
# runs stays in build/linux-fuzz/fuzz-corpus/. Prints each target's
# executions per second; fails on a finding.
#
#   bench/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
fuzz/run_targets build/linux-fuzz "${1:-600}"
