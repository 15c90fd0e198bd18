#!/usr/bin/env bash
# Instructions per Calm frame of the software overlay on one 1920 x 1080 display (one thread),
# from callgrind: the whole frame (engine, shading, spread) and the spread alone on replayed
# samples, so the shading is the difference. Usage: bench/software-overlay-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
whole=$("$here/callgrind-per-frame" 2 12 "$build/bench/software_overlay_driver" {})
spread=$("$here/callgrind-per-frame" 2 12 "$build/bench/software_overlay_driver" {} spread)
echo "frame: $whole instructions, spread $spread, shading and engine $((whole - spread))"
