#!/usr/bin/env bash
# Instructions per engine frame (Update + BuildLightingParams) in each mode, from callgrind;
# 600 frames apart, so 20 tempo estimates are included. Usage: bench/engine-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
names=(Scene Ambient Music Sync)
for mode in 0 1 2 3; do
    echo "${names[$mode]}: $("$here/callgrind-per-frame" 60 660 "$build/bench/engine_frame_driver" "$mode" {}) instructions per frame"
done
