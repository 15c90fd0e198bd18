#!/usr/bin/env bash
# Instructions per analyzer Process (800 samples, one 2048-point FFT), from callgrind.
# Usage: bench/audio-callgrind.sh [build/native]
set -euo pipefail
build=${1:-build/native}
here=$(dirname "$0")
echo "Process: $("$here/callgrind-per-frame" 60 660 "$build/bench/audio_frame_driver" {}) instructions per frame"
